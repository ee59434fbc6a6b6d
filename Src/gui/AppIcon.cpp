// The program's icon from the embedded 256 × 256 picture.
#include "AppIcon.h"

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/xrc/xmlres.h>

namespace
{
const char* const kIconResource = "ID_BITMAP_APP_ICON";
const int kSizes[] = {16, 24, 32, 48, 64, 128, 256};
} // namespace

wxIconBundle MakeAppIcons()
{
    wxIconBundle icons;
    const wxBitmap picture = wxXmlResource::Get()->LoadBitmap(kIconResource);
    if (!picture.IsOk())
        return icons;
    const wxImage image = picture.ConvertToImage();
    for (const int size : kSizes)
    {
        wxIcon icon;
        // A 256 × 256 picture enters the bundle unscaled at 256. The other sizes are each
        // resampled from the full picture, not from the previous result, so losses don't add up
        // from one size to the next.
        if (image.GetWidth() == size && image.GetHeight() == size)
            icon.CopyFromBitmap(wxBitmap(image));
        else
            icon.CopyFromBitmap(wxBitmap(image.Scale(size, size, wxIMAGE_QUALITY_HIGH)));
        icons.AddIcon(icon);
    }
    return icons;
}
