#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "VtlSDK/src/kernel/vtl_base.h"
#include "VtlSDK/src/kernel/vtl_container.h"
#include "VtlSDK/src/kernel/vtl_ini.h"
#include "testkit/core/fake_clock.h"
#include "testkit/core/temp_dir.h"

TEST(VtlArray, GrowsAndShrinksByTheRule) {
  vtl_array* a = vtl_array_create(sizeof(int), 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->cap, 4);
  for (int i = 0; i < 5; ++i) *static_cast<int*>(vtl_array_push(a)) = i;
  EXPECT_EQ(a->cap, 8);
  vtl_array_erase(a, 1);
  EXPECT_EQ(*static_cast<int*>(vtl_array_at(a, 1)), 2);
  vtl_array_pop(a);
  vtl_array_pop(a);
  EXPECT_EQ(vtl_array_size(a), 2);
  EXPECT_EQ(a->cap, 4);
  EXPECT_EQ(vtl_array_at(a, 2), nullptr);
  EXPECT_EQ(vtl_array_at(a, -1), nullptr);
  EXPECT_EQ(*static_cast<int*>(vtl_array_back(a)), 2);
  vtl_array_destroy(a);
}

TEST(VtlSlots, SegmentsIndicesAndStableAddresses) {
  vtl_slots* s = vtl_slots_create(20);
  EXPECT_EQ(s->elemSize, 32);
  int i = 9;
  void* p9 = vtl_slots_alloc(s, &i);
  ASSERT_NE(p9, nullptr);
  EXPECT_EQ(i, 9);
  EXPECT_EQ(s->flagLen, 16);
  EXPECT_NE(s->segs[2].storage, nullptr);
  EXPECT_EQ(s->segs[2].cap, 8);
  EXPECT_EQ(s->segs[0].storage, nullptr);
  EXPECT_EQ(s->segs[1].storage, nullptr);
  i = 9;
  EXPECT_EQ(vtl_slots_alloc(s, &i), nullptr);
  EXPECT_EQ(i, -1);

  void* p[4];
  for (int k = 0; k < 4; ++k) {
    int idx = -1;
    p[k] = vtl_slots_alloc(s, &idx);
    EXPECT_EQ(idx, k);
  }
  vtl_slots_free(s, 1);
  int idx = -1;
  EXPECT_EQ(vtl_slots_alloc(s, &idx), p[1]);
  EXPECT_EQ(idx, 1);
  EXPECT_EQ(vtl_slots_index_of(s, p9), 9);
  EXPECT_EQ(vtl_slots_get(s, 9), p9);  // growth elsewhere never moved it
  int walk = -1, seen = 0;
  while (vtl_slots_next(s, &walk)) ++seen;
  EXPECT_EQ(seen, 5);
  vtl_slots_free_ptr(s, p9);
  EXPECT_EQ(s->segs[2].storage, nullptr);  // the highest empty segment gives its storage back
  EXPECT_EQ(vtl_slots_get(s, 9), nullptr);
  vtl_slots_destroy(s);
}

TEST(VtlIdTable, ReleasedIdsWaitTheirDelay) {
  tk::FakeClock clock;
  tv::ScopedDefaultClock use(clock);
  vtl_idtable* t = vtl_idtable_create(8, 10000);
  EXPECT_EQ(vtl_idtable_alloc(t), 0);
  EXPECT_EQ(vtl_idtable_alloc(t), 1);
  vtl_idtable_release(t, 0);
  EXPECT_EQ(vtl_idtable_get(t, 0), nullptr);
  EXPECT_NE(vtl_idtable_get(t, 1), nullptr);
  EXPECT_EQ(vtl_idtable_alloc(t), 2);  // 0 is lowest but still waits
  clock.advanceMs(9999);
  EXPECT_EQ(vtl_idtable_alloc(t), 3);
  clock.advanceMs(1);
  EXPECT_EQ(vtl_idtable_alloc(t), 0);

  vtl_idtable_release(t, 2);
  EXPECT_EQ(vtl_idtable_is_released(t, 2, 0), 1);
  EXPECT_EQ(vtl_idtable_alloc_id(t, 2), 2);  // taken straight back out of the queue
  EXPECT_EQ(vtl_idtable_is_released(t, 2, 0), 0);
  EXPECT_NE(vtl_idtable_get(t, 2), nullptr);
  EXPECT_EQ(vtl_idtable_alloc_id(t, 2), -1);

  vtl_idtable_release(t, 3);
  int id = -1, n = 0;
  while (vtl_idtable_next(t, &id)) {
    EXPECT_NE(id, 3);
    ++n;
  }
  EXPECT_EQ(n, 3);
  vtl_idtable_destroy(t);
}

TEST(VtlList, InsertBeforeRemoveAndWalk) {
  vtl_list* l = vtl_list_create(sizeof(int));
  auto put = [&](void* before, int v) {
    int* e = static_cast<int*>(vtl_list_insert_before(l, before));
    *e = v;
    return e;
  };
  int* b = put(nullptr, 2);  // [2]
  put(nullptr, 3);           // back: 3
  put(b, 1);                 // 1 goes in front of 2
  *static_cast<int*>(vtl_list_push_front(l)) = 0;
  std::vector<int> order;  // from the back to the front
  for (void* e = vtl_list_back(l); e; e = vtl_list_prev(l, e)) order.push_back(*static_cast<int*>(e));
  EXPECT_EQ(order, (std::vector<int>{3, 2, 1, 0}));
  vtl_list_remove(l, b);
  vtl_list_remove(l, vtl_list_back(l));
  order.clear();
  for (void* e = vtl_list_back(l); e; e = vtl_list_prev(l, e)) order.push_back(*static_cast<int*>(e));
  EXPECT_EQ(order, (std::vector<int>{1, 0}));
  vtl_list_destroy(l);
}

class VtlIni : public ::testing::Test {
 protected:
  tk::TempDir dir;
  std::string file(const std::string& text) {
    std::string p = dir.file("vantrel.ini");
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  void TearDown() override {
    vtl_ini_set_config_dir(nullptr);
    vtl_ini_set_system_path("/etc/conf.d/quenlar/vantrel.ini");
  }
};

TEST_F(VtlIni, LookupRules) {
  struct Case {
    const char* text;
    int want;
  } cases[] = {
      {"[core]\nudt_mss = 1200\n", 1200},
      {"[core]\r\nudt_mss=1200\r\n", 1200},
      {"[core]\nudt_mss=-5\n", 0},
      {"[core]\nudt_mss=12abc\n", 12},
      {"[core]\nudt_mss=+3\n", 0},
      {"[core]\nno equals here\nudt_mss=7\n", 0},
      {"[core]\nother=1\n[core]\nudt_mss=7\n", 0},
      {"# c\n[adk]\nudt_mss=9\n[ core ]\n; x\n\nudt_mss=8\n", 8},
      {"[]\n[core]\nudt_mss=8\n", 0},
      {"[core]\n=5\nudt_mss=8\n", 0},
      {"[core]\nudt_mss=99999999999\n", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(vtl_ini_get_int(file(c.text).c_str(), "core", "udt_mss", 0), c.want) << c.text;
}

TEST_F(VtlIni, SearchPathWorkingDirectoryFirstAndLongValues) {
  // Run from a folder of its own: the file there is found by its name alone, before the system path.
  char* cwd = getcwd(nullptr, 0);
  ASSERT_NE(cwd, nullptr);
  tk::TempDir work;
  std::ofstream(work.file("vantrel.ini"), std::ios::binary) << "[core]\nudt_mss=1300\n";
  std::ofstream(dir.file("system.ini"), std::ios::binary) << "[core]\nudt_mss=1100\n";
  ASSERT_EQ(chdir(work.path().c_str()), 0);
  vtl_ini_set_system_path(dir.file("system.ini").c_str());
  vtl_ini_set_config_dir(nullptr);
  EXPECT_STREQ(vtl_ini_path(), "vantrel.ini");
  EXPECT_EQ(vtl_ini_udt_mss(), 1300);
  unlink(work.file("vantrel.ini").c_str());
  vtl_ini_set_system_path(dir.file("system.ini").c_str());  // forgets the remembered path
  EXPECT_EQ(vtl_ini_path(), dir.file("system.ini"));
  EXPECT_EQ(vtl_ini_udt_mss(), 1100);
  vtl_ini_set_system_path(dir.file("missing.ini").c_str());
  EXPECT_STREQ(vtl_ini_path(), "");
  ASSERT_EQ(chdir(cwd), 0);
  free(cwd);
  EXPECT_EQ(vtl_ini_udt_mss(), 0);
  char buf[256] = "x";
  EXPECT_STREQ(vtl_ini_css_addr(buf, sizeof buf), "");

  file("[adk]\ncss_addr=" + std::string(300, 'a') + "\ntrans_port=4000\n[core]\nudt_mss=1400\n");
  vtl_ini_set_config_dir(dir.path().c_str());
  EXPECT_EQ(vtl_ini_path(), dir.file("vantrel.ini"));
  EXPECT_EQ(vtl_ini_css_addr(buf, sizeof buf), nullptr);
  EXPECT_EQ(vtl_ini_trans_port(), 4000);
  EXPECT_EQ(vtl_ini_udt_mss(), 1400);
}
