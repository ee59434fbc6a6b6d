// Exit hooks: each runs once, in the order of registration.
#include "Oskel/Application.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

class CRecordingHook : public Oskel::CAppExit
{
public:
    CRecordingHook(std::string& log, char name) : m_log(log), m_name(name) {}
    void OnAppExit() override { m_log += m_name; }

private:
    std::string& m_log;
    char m_name;
};

TEST(AppExit, HooksRunOnceInRegistrationOrderWhenCalledTwice)
{
    std::string log;
    CRecordingHook first(log, 'a');
    CRecordingHook second(log, 'b');
    CRecordingHook third(log, 'c');

    Oskel::CAppExit::S_OnAppExit();
    EXPECT_EQ(log, "abc");
    Oskel::CAppExit::S_OnAppExit();
    EXPECT_EQ(log, "abc");

    // A hook made after the run is run by the next call, alone.
    CRecordingHook late(log, 'd');
    Oskel::CAppExit::S_OnAppExit();
    EXPECT_EQ(log, "abcd");
}

} // namespace
