// Process entry: hands control to the toolkit, which creates the application object.
#include <wx/app.h>

class CBootstrapApp : public wxApp
{
public:
    bool OnInit() override { return false; }
};

wxIMPLEMENT_APP(CBootstrapApp);
