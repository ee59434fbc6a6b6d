// CStreamSpec in the configuration store.
#include "Oskel/MIDI/Factory.h"
#include "ScratchDir.h"
#include "WxTest.h"

#include <gtest/gtest.h>

#include <wx/fileconf.h>
#include <wx/filename.h>

#include <memory>

using Oskel::MIDI::CStreamSpec;

namespace
{

const auto& g_wx = Kettro::Test::UseWx();

// A private file configuration installed as the global one.
class SpecConfig : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pConfig =
            new wxFileConfig("Kettro Manager", "Velmar", Kettro::Test::Wx(m_dir / "config.ini"),
                             wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
        delete wxConfigBase::Set(m_pConfig); // the global configuration owns it now
    }
    void TearDown() override { delete wxConfigBase::Set(nullptr); }

    wxFileConfig* m_pConfig = nullptr; // owned by wxConfigBase while installed
    Kettro::Test::CScratchDir m_dir;
};

} // namespace

// Regression: reading and writing left the store in "/MIDI/Out", where other settings were then
// read and written by accident. Absolute keys leave the current group alone.
TEST_F(SpecConfig, EmptyStoreGivesTheDefaultsAndLeavesTheCurrentGroupAlone)
{
    m_pConfig->SetPath("/Elsewhere");
    CStreamSpec spec("x", "y", 1, 2);
    spec.ConfigRead();
    EXPECT_EQ(spec.m_strInName, "<no name>");
    EXPECT_EQ(spec.m_strOutName, "<no name>");
    EXPECT_EQ(spec.m_nBufferCnt, 8);
    EXPECT_EQ(spec.m_nBufferSize, 2048);
    EXPECT_EQ(m_pConfig->GetPath(), "/Elsewhere");
}

TEST_F(SpecConfig, WrittenChoiceIsReadBackUnderTheDocumentedKeys)
{
    const CStreamSpec written("kettro-peer:out", "<Disabled>", 4, 512);
    written.ConfigWrite();
    EXPECT_EQ(m_pConfig->GetPath(), "");

    EXPECT_EQ(m_pConfig->Read("/MIDI/In/Name"), "kettro-peer:out");
    EXPECT_EQ(m_pConfig->ReadLong("/MIDI/In/BufferCnt", 0), 4);
    EXPECT_EQ(m_pConfig->ReadLong("/MIDI/In/BufferSize", 0), 512);
    EXPECT_EQ(m_pConfig->Read("/MIDI/Out/Name"), "<Disabled>");
    EXPECT_FALSE(m_pConfig->HasGroup("/MIDI/Common"));

    CStreamSpec read;
    read.ConfigRead();
    EXPECT_EQ(read.m_strInName, written.m_strInName);
    EXPECT_EQ(read.m_strOutName, written.m_strOutName);
    EXPECT_EQ(read.m_nBufferCnt, 4);
    EXPECT_EQ(read.m_nBufferSize, 512);
    EXPECT_EQ(m_pConfig->GetPath(), "");
}

TEST(StreamSpec, DefaultsAreEmptyNamesEightBuffersOf2048)
{
    const CStreamSpec spec;
    EXPECT_TRUE(spec.m_strInName.empty());
    EXPECT_TRUE(spec.m_strOutName.empty());
    EXPECT_EQ(spec.m_nBufferCnt, 8);
    EXPECT_EQ(spec.m_nBufferSize, 2048);
}
