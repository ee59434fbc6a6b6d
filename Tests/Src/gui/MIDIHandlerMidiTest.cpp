// The window's MIDI port handler (window layer) against the stand-in instrument over a private
// JACK server.
#include <chrono>
#include <gtest/gtest.h>

#include <wx/fileconf.h>

#include "Engine.h"
#include "MIDIHandler.h"
#include "Product.h"
#include "Manager.h"
#include "RecordingProgress.h"
#include "BankFiles.h"
#include "JackServer.h"
#include "ScratchDir.h"
#include "WxTest.h"
#include "SimLink.h"

namespace
{
using namespace Kettro::Test;
using namespace std::chrono_literals;

const auto& g_jack = UseJackServer("kettro-clients", 1024);
const auto& g_wx = UseWx();

class MIDIHandlerMidiTest : public ::testing::Test
{
protected:
    CEventLoop loop;
    CRecordingProgress progress;
};
} // namespace

// The window's MIDI handler reopens the remembered port pair at once, and the engine talks
// through its adapter with model id 26.
TEST_F(MIDIHandlerMidiTest, MIDIHandlerReopensTheRememberedPortsForTheEngine)
{
    CScratchDir scratch{CScratchDir::eAsTmpDir};
    CSimLink link;
    ASSERT_TRUE(link.IsOpen());
    auto* config = new wxFileConfig("", "", scratch / "config.ini", "", wxCONFIG_USE_LOCAL_FILE);
    delete wxConfigBase::Set(config);

    {
        CMIDIHandler nothingStored(Product::kModelID);
        EXPECT_FALSE(nothingStored.IsPortSelected());
    }

    config->Write("/MIDI/In/Name", wxString::FromUTF8(link.GetSim().GetOutputPortName()));
    config->Write("/MIDI/Out/Name", wxString::FromUTF8(link.GetSim().GetInputPortName()));
    {
        CMIDIHandler handler(Product::kModelID);
        ASSERT_TRUE(handler.IsPortSelected());
        EXPECT_EQ(handler.GetPort().GetModelID(), 0x1A);
        CEngine engine(handler.GetPort(), progress);
        ASSERT_TRUE(loop.RunUntil([&] { return !progress.connects.empty(); }, 3000ms));
        EXPECT_EQ(progress.LastStatus(), "Ready to roll");
        EXPECT_EQ(progress.connects, std::vector<bool>{true});
        EXPECT_NE(engine.GetManager(), nullptr);
    }
    delete wxConfigBase::Set(nullptr);
}
