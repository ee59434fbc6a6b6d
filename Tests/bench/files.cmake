# Bank archives and program files: packing and unpacking a bank of 50 program files against the
# command-line zip tools, and verifying the 50 files.
kettro_add_benchmark(bench_bank_archive
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/files/BankArchiveBench.cpp
    LIBS oskel)
