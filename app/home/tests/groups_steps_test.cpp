// The device groups' journey of scripts/steps/groups.steps, run by the demo program in the simulated world: the
// device service makes a group of two cameras, switches its pushes, renames it, takes a camera out and deletes it,
// and the side menu and the home list follow each change.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testkit/core/temp_dir.h"
#include "testkit/uikit/demo_steps.h"

#ifdef TOLLIVANE_DEMO_PROGRAM
namespace {

TEST(GroupsSteps, AGroupIsMadeSwitchedEditedAndDeletedOnTheService) {
  tk::TempDir dir;
  const tk::DemoRun run =
      tk::runDemoSteps(TOLLIVANE_DEMO_PROGRAM, TOLLIVANE_SOURCE_DIR "/scripts/steps/groups.steps", dir.path());
  const std::string& shots = run.shots;
  ASSERT_TRUE(run.exitedZero) << run.printed;
  EXPECT_TRUE(run.held()) << run.printed;
  for (const char* name :
       {"picker", "editor-new", "menu-group", "menu-switched", "home-group", "editor-edit", "managed", "menu-deleted"})
    EXPECT_GT(std::filesystem::file_size(shots + "/" + name + ".png"), 1000u) << name;
  // The picker offers the ungrouped devices; the new group holds the two chosen.
  EXPECT_TRUE(tk::shotShows(shots + "/picker.json", "Attic"));
  // Made from the side menu, the group is listed there as soon as the editor closes: the management page the editor
  // was opened from goes on to the menu and is not left showing no groups.
  EXPECT_FALSE(tk::shotShowsPrefix(shots + "/menu-group.json", "No groups yet"));
  EXPECT_TRUE(tk::shotShows(shots + "/menu-group.json", "Outside"));
  EXPECT_TRUE(tk::shotShows(shots + "/menu-group.json", "(2)"));
  EXPECT_TRUE(tk::shotShows(shots + "/menu-group.json", "Out"));
  EXPECT_TRUE(tk::shotShows(shots + "/menu-switched.json", "Home"));
  // The home list shows the group: its two cameras and none of the others.
  EXPECT_TRUE(tk::shotShows(shots + "/home-group.json", "AB100012(Attic)"));
  EXPECT_TRUE(tk::shotShows(shots + "/home-group.json", "AB100013(Porch camera)"));
  EXPECT_FALSE(tk::shotShows(shots + "/home-group.json", "AB100001(Front door)"));
  // Renamed with one camera taken out; deleted, the menu offers a new group again.
  EXPECT_TRUE(tk::shotShows(shots + "/managed.json", "Yard"));
  EXPECT_TRUE(tk::shotShows(shots + "/managed.json", "(1)"));
  EXPECT_FALSE(tk::shotShows(shots + "/managed.json", "Outside"));
  EXPECT_TRUE(tk::shotShows(shots + "/menu-deleted.json", "New group"));
  EXPECT_FALSE(tk::shotShows(shots + "/menu-deleted.json", "Yard"));
  EXPECT_FALSE(tk::shotShows(shots + "/menu-deleted.json", "The device did not carry out the command"));
}

}  // namespace
#endif
