#include <gtest/gtest.h>

#include <string>

#include "app/CommandRouter.h"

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
