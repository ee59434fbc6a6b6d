// Library translation unit kept so the target always has a source; real code sits beside it.
