// The GUI half of the test toolkit: a plain GUI application object, built with the toolkit's
// GUI libraries for the test programs that need a display.
#include "WxTest.h"

#include <wx/app.h>

namespace Kettro::Test
{
wxAppConsole* NewGuiApp()
{
    return new wxApp;
}
} // namespace Kettro::Test
