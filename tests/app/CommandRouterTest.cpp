#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <QByteArray>

#include "document/CommandRouter.h"

using Target = CommandRouter::Target;

TEST(CommandRouter, CommandsGoToTheFirstTargetInRoutingOrder)
{
    CommandRouter router;
    std::string ran;
    router.SetHandler(Target::App, 1, [&] { ran += "app"; });
    router.SetHandler(Target::View, 1, [&] { ran += "view"; });
    router.SetHandler(Target::Frame, 2, [&] { ran += "frame"; });
    router.SetHandler(Target::App, 2, [&] { ran += "app"; });

    EXPECT_TRUE(router.Execute(1));
    EXPECT_TRUE(router.Execute(2));
    EXPECT_FALSE(router.Execute(3));
    EXPECT_EQ(ran, "viewframe");
}

TEST(CommandRouter, UnhandledCommandsAreDisabledAndUpdatesMayDecline)
{
    CommandRouter router;
    // An update handler alone does not enable a command nobody runs.
    router.SetUpdateHandler(Target::View, 1, [](CommandRouter::CommandState& state) {
        state.bEnabled = true;
        return true;
    });
    EXPECT_FALSE(router.QueryState(1).bEnabled);

    router.SetHandler(Target::Document, 2, [] {});
    EXPECT_TRUE(router.QueryState(2).bEnabled);

    // The view declines; the document decides.
    router.SetUpdateHandler(Target::View, 2, [](CommandRouter::CommandState& state) {
        state.bEnabled = true;
        state.bChecked = true;
        return false;
    });
    router.SetUpdateHandler(Target::Document, 2, [](CommandRouter::CommandState& state) {
        state.bEnabled = false;
        return true;
    });
    const CommandRouter::CommandState state = router.QueryState(2);
    EXPECT_FALSE(state.bEnabled);
    EXPECT_FALSE(state.bChecked);
}

// A second registration for one id in one target is a programming error.
// Each case runs in a child process of its own, so that it reads
// QT_FATAL_CRITICALS afresh: set, as the test sandbox sets it, the clash ends
// the process with the critical message; unset, as a user runs the program,
// the message is logged, the second registration is refused and the first
// handler and update handler stay.
TEST(CommandRouterDeathTest, SecondRegistrationInOneTargetIsRefused)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto clash = [](bool fatal) {
        if (fatal) {
            qputenv("QT_FATAL_CRITICALS", "1");
        } else {
            qunsetenv("QT_FATAL_CRITICALS");
        }
        CommandRouter router;
        std::string ran;
        router.SetHandler(Target::Document, 7, [&] { ran += "first"; });
        router.SetUpdateHandler(Target::Document, 7, [](CommandRouter::CommandState& state) {
            state.bChecked = true;
            return true;
        });
        // Another target may handle the same id: that is routing, not a clash.
        const bool otherTarget = router.SetHandler(Target::App, 7, [&] { ran += "app"; });
        const bool handler = router.SetHandler(Target::Document, 7, [&] { ran += "second"; });
        const bool update =
            router.SetUpdateHandler(Target::Document, 7, [](CommandRouter::CommandState& state) {
                state.bEnabled = false;
                return true;
            });
        router.Execute(7);
        const CommandRouter::CommandState state = router.QueryState(7);
        const bool kept = otherTarget && !handler && !update && ran == "first" && state.bEnabled &&
                          state.bChecked;
        std::_Exit(kept ? 0 : 1);
    };
    EXPECT_DEATH(clash(true), "Command 7: the document target registered a second handler");
    EXPECT_EXIT(clash(false), testing::ExitedWithCode(0),
                "Command 7: the document target registered a second handler; the first one is "
                "kept.*Command 7: the document target registered a second update handler");
}
