// Slots, the suspend state with its marker, rewind steps, the load bookkeeping and the start-up
// loads, on a console built in memory.
#include <gtest/gtest.h>

#include <filesystem>

#include "gba/cartridge_save.h"
#include "runtime/scheduler.h"
#include "session/session_save_states.h"
#include "states_fixture.h"
#include "session_test_util.h"

namespace {

using namespace velmora;
using states_test::SessionFixture;
using states_test::slurp_text;
namespace fs = std::filesystem;

using StatesTest = SessionFixture;

// The state marked here, frame 100 with value 7, is the one that must come back. Everything the
// test changes after the save has to be undone or reset by the load.
TEST_F(StatesTest, SlotSaveThenLoadRestoresWithBookkeepingAndLines) {
  mark(100, 7);
  testing::internal::CaptureStdout();
  session_slot_save(*s, 3);
  const std::string saved = testing::internal::GetCapturedStdout();
  const std::string path = dir.file("game.state3");
  EXPECT_EQ(saved, "savestate_saved slot=3 path=\"" + path + "\"\n");
  ASSERT_TRUE(fs::is_regular_file(path));

  // Frame 150 and value 9 differ from what was saved, so the checks for 100 and 7 below can't pass
  // on leftovers.
  mark(150, 9);
  g_runtime_cycles = 4321;
  // The ring gets a made-up entry that is never decoded. It is there so that the later check for
  // an empty ring proves the load dropped history belonging to the timeline it left.
  s->states.rewind.capacity = 5;
  s->states.rewind.entries.push_back(RewindEntry{120, {1, 2, 3}});
  // The load count is global and outlives one test, so the test compares it with its value just
  // before the load and not with a fixed number.
  const uint64_t loads = g_state_load_count;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(session_slot_load(*s, 3));
  const std::string loaded = testing::internal::GetCapturedStdout();

  EXPECT_EQ(marked(), 7);
  EXPECT_EQ(g_cpu.R[4], 0x1007u);
  EXPECT_EQ(s->ppu->frame_count, 100u);
  EXPECT_EQ(s->counters.last_seen_frame, 100u);
  EXPECT_EQ(g_runtime_cycles, 0u);
  EXPECT_EQ(g_state_load_count, loads + 1);
  // One less than the loaded frame: 100 - 1 = 99. Frame 100 then counts as not yet presented and
  // gets shown.
  EXPECT_EQ(s->last_presented_frame, 99u);
  EXPECT_TRUE(s->states.rewind.entries.empty());
  // With the ring emptied, the next capture is due at the loaded frame itself. A rewind step
  // differs, as it keeps its entry and waits a full interval.
  EXPECT_EQ(s->states.rewind.next_capture, 100u);
  // The vector compares order as well as content: the mixer is reset first, then the pacer.
  EXPECT_EQ(calls, (std::vector<std::string>{"mixer_reset", "pacer_reset"}));
  char pc[16];
  // The program counter is read after the load, so the log line must name the restored value. The
  // text takes 11 bytes with its terminator and fits the buffer.
  std::snprintf(pc, sizeof pc, "0x%08x", g_cpu.R[15]);
  EXPECT_EQ(loaded, "savestate_loaded slot=3 path=\"" + path + "\" pc=" + pc + " frame=100\n");
}

// A failed load says why in one line and leaves the session and every counter as it was.
TEST_F(StatesTest, FailedSlotLoadsChangeNothing) {
  mark(100, 7);
  session_slot_save(*s, 1);
  auto bytes = test_support::read_binary(dir.file("game.state1"));
  {
    // Slot 2 gets a copy of the good state cut 10 bytes short, so a section claims more bytes than
    // the file still has.
    std::ofstream out(dir.file("game.state2"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size() - 10));
  }
  mark(150, 9);
  // A successful load of slot 1's frame would set this to 99, so 149 shows that the bookkeeping
  // was not touched.
  s->last_presented_frame = 149;
  g_runtime_cycles = 4321;
  const uint64_t loads = g_state_load_count;

  struct Case {
    int slot;
    std::string line;
  };
  // Slot 7 was never saved and fails on opening; slot 2 opens and fails while its sections are
  // read. The second case matters more, since data has already been read when the error shows.
  const Case cases[] = {
      {7, "[velmora:runtime] savestate load (slot 7) failed: snapshot: cannot open for read: " +
              dir.file("game.state7") + "\n"},
      {2, "[velmora:runtime] savestate load (slot 2) failed: snapshot: section overruns file\n"},
  };
  // The cases share one session with no new mark between them, so whatever the first failure
  // changed would also show up in the second.
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(session_slot_load(*s, c.slot));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    EXPECT_EQ(marked(), 9);
    EXPECT_EQ(s->ppu->frame_count, 150u);
    EXPECT_EQ(s->last_presented_frame, 149u);
    EXPECT_EQ(g_runtime_cycles, 4321u);
    EXPECT_EQ(g_state_load_count, loads);
    EXPECT_TRUE(calls.empty());
  }
}

TEST_F(StatesTest, SlotSaveThatCannotBeWrittenSaysSoAndLeavesTheOldFile) {
  { std::ofstream(dir.file("plain")) << "x"; }
  // "plain" is a regular file, so no file can be created below it. This makes the write fail
  // without depending on folder permissions.
  s->cfg.rom_path = dir.file("plain/game.gba");
  testing::internal::CaptureStderr();
  session_slot_save(*s, 4);
  const std::string err = testing::internal::GetCapturedStderr();
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test. The reason after "snapshot: " is not compared.
  EXPECT_EQ(err.rfind("[velmora:runtime] savestate save (slot 4) failed: snapshot: ", 0), 0u) << err;
  EXPECT_EQ(slurp_text(dir.file("plain")), "x");
}

TEST_F(StatesTest, SuspendInTheBackgroundWritesStateAndMarkerUntilTheForegroundReturns) {
  mark(321, 5);
  std::string marker_while_waiting;
  // This callback runs in the middle of session_suspend, the one moment when the marker can be
  // seen: it is written before the wait and removed after it. Returning true means the foreground
  // came back.
  s->states.window.wait_while_background = [&] {
    marker_while_waiting = slurp_text(suspend_marker_path(rom_path()));
    calls.push_back("wait");
    return true;
  };
  testing::internal::CaptureStderr();
  session_suspend(*s, false);
  const std::string err = testing::internal::GetCapturedStderr();

  EXPECT_EQ(err, "[velmora:runtime] entering background: save=flushed suspend_state=" + suspend_state_path(rom_path()) +
                     "\n");
  // The marker's text is the suspended frame number and a newline.
  EXPECT_EQ(marker_while_waiting, "321\n");
  EXPECT_FALSE(fs::exists(suspend_marker_path(rom_path())));
  // Only the marker goes on return. The state file stays, and without a marker the next start
  // ignores it.
  EXPECT_TRUE(fs::is_regular_file(suspend_state_path(rom_path())));
  EXPECT_EQ(calls, (std::vector<std::string>{"wait", "pacer_reset"}));
  EXPECT_FALSE(s->quit);
  EXPECT_FALSE(s->states.terminated_with_suspend_state);
}

TEST_F(StatesTest, SuspendWithoutReturnQuitsAndTheMarkerOutlivesOnlyATermination) {
  // The background wait ends without a return: the run quits; a normal end clears the marker.
  session_suspend(*s, false);  // no wait function: no foreground to wait for
  EXPECT_TRUE(s->quit);
  EXPECT_TRUE(fs::exists(suspend_marker_path(rom_path())));
  // The terminated flag is still false here, so shutdown treats this as a normal end and removes
  // the marker.
  session_states_shutdown(*s);
  EXPECT_FALSE(fs::exists(suspend_marker_path(rom_path())));

  // Terminating: no wait, and the marker stays for the next start.
  s->quit = false;
  // The quit flag was cleared just before, so finding it false afterwards shows that the
  // terminating path doesn't set it.
  testing::internal::CaptureStderr();
  session_suspend(*s, true);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("[velmora:runtime] terminating: save=flushed suspend_state=", 0), 0u) << err;
  EXPECT_FALSE(s->quit);
  EXPECT_TRUE(s->states.terminated_with_suspend_state);
  session_states_shutdown(*s);
  EXPECT_TRUE(fs::exists(suspend_marker_path(rom_path())));
}

TEST_F(StatesTest, FailedSuspendLeavesNoMarkerAndReportsTheReason) {
  { std::ofstream(dir.file("plain")) << "x"; }
  s->cfg.rom_path = dir.file("plain/game.gba");
  s->flush.save_path = dir.file("plain/game.sav");
  // The chips are configured as SRAM and marked dirty so that the flush has something to write.
  // Its path lies below a regular file, so the save fails as well as the state, and one line must
  // report both.
  gba::save_configure_sram(s->bus->save_chips, 32768);
  s->bus->save_chips.dirty = 1;
  testing::internal::CaptureStderr();
  session_suspend(*s, true);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[velmora:runtime] terminating: save=FAILED suspend_state=FAILED snapshot: "), std::string::npos)
      << err;
  EXPECT_FALSE(s->states.terminated_with_suspend_state);
  EXPECT_FALSE(fs::exists(suspend_marker_path(s->cfg.rom_path)));
}

// Acts out two starts of the program that share one folder. The first leaves a suspend state and
// its marker there; the second is a new session whose setup decides what to load.
class StartupLoadTest : public SessionFixture {
 protected:
  // The suspend state of frame 77, then a fresh session as the next start would build it.
  void suspend_then_restart() {
    // The order matters: suspending as a termination keeps the marker, and the new session
    // replaces the old one without a call to session_states_shutdown. Marking 0 last means that a
    // later value of 3 can only come from the suspend state, and 0 means nothing was loaded.
    mark(77, 3);
    session_suspend(*s, true);
    s = make_session();
    mark(0, 0);
    options.resume_suspend_state = true;
  }
  int setup() {
    // Both variables are kept out of the setup so that the tester's own environment can't change
    // the outcome. The guards are named objects because they must live until the call has
    // returned.
    test_support::ScopedEnv record("VELMORA_INPUT_RECORD", std::nullopt);
    test_support::ScopedEnv script("VELMORA_ASSIST_SCRIPT", std::nullopt);
    return session_states_run_setup(*s, options);
  }
};

TEST_F(StartupLoadTest, SuspendStateResumesOnceAndTheMarkerGoes) {
  suspend_then_restart();
  testing::internal::CaptureStdout();
  ASSERT_EQ(setup(), kSessionContinue);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "suspend_resumed path=\"" + suspend_state_path(rom_path()) + "\" frame=77\n");
  EXPECT_EQ(marked(), 3);
  // A resumed frame 77 gives 77 - 1 = 76, so that it is presented again. The 0 passed in is what
  // comes back when nothing was resumed, as the second start below shows.
  EXPECT_EQ(session_states_first_presented_frame(*s, 0), 76u);
  EXPECT_FALSE(fs::exists(suspend_marker_path(rom_path())));

  // Without the marker the next start boots normally.
  s = make_session();
  mark(0, 0);
  ASSERT_EQ(setup(), kSessionContinue);
  EXPECT_EQ(marked(), 0);
  EXPECT_EQ(session_states_first_presented_frame(*s, 0), 0u);
}

// Resuming needs the option, the marker and the state file together. The test takes away the
// option first and the state file next. Neither case uses up the marker, unlike a state that is
// found but can't be read.
TEST_F(StartupLoadTest, MarkerAloneOrResumeOffLoadsNothing) {
  suspend_then_restart();
  options.resume_suspend_state = false;
  ASSERT_EQ(setup(), kSessionContinue);
  EXPECT_EQ(marked(), 0);
  EXPECT_TRUE(fs::exists(suspend_marker_path(rom_path())));

  options.resume_suspend_state = true;
  fs::remove(suspend_state_path(rom_path()));
  ASSERT_EQ(setup(), kSessionContinue);
  EXPECT_EQ(marked(), 0);
  EXPECT_TRUE(fs::exists(suspend_marker_path(rom_path())));
}

TEST_F(StartupLoadTest, BrokenSuspendStateBootsNormallyAndClearsTheMarker) {
  suspend_then_restart();
  { std::ofstream(suspend_state_path(rom_path()), std::ios::binary) << "GBAS"; }
  // Four bytes are enough to reach the version check, which then reports version 0. Clearing the
  // marker after such a failure keeps the next start from trying the same broken file again.
  testing::internal::CaptureStderr();
  ASSERT_EQ(setup(), kSessionContinue);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[velmora:runtime] suspend resume failed: snapshot: version mismatch (file v0, runtime v2) "
            "(booting normally)\n");
  EXPECT_EQ(marked(), 0);
  EXPECT_FALSE(fs::exists(suspend_marker_path(rom_path())));
}

TEST_F(StartupLoadTest, LoadStateWinsOverTheSuspendStateAndCountsItsFrameAsNew) {
  // The named state must be saved before the suspend helper runs, as that replaces the session.
  // The two states hold 8 and 3, so the marked value tells which one was loaded.
  mark(40, 8);
  ASSERT_TRUE(session_save_state(*s, dir.file("named.state"), nullptr));
  suspend_then_restart();
  s->cfg.load_state_path = dir.file("named.state");
  testing::internal::CaptureStdout();
  ASSERT_EQ(setup(), kSessionContinue);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("savestate_loaded path=\"" + dir.file("named.state") + "\" pc=0x"), std::string::npos) << out;
  EXPECT_NE(out.find(" frame=40\n"), std::string::npos) << out;
  EXPECT_EQ(marked(), 8);
  // Frame 40 is already newer than the 0 passed in, which is returned unchanged. A resumed suspend
  // state would have given its own frame less one.
  EXPECT_EQ(session_states_first_presented_frame(*s, 0), 0u);
  EXPECT_TRUE(fs::exists(suspend_marker_path(rom_path())));  // left for a start without --load-state
}

class RewindTest : public SessionFixture {
 protected:
  void capture_at(std::initializer_list<uint64_t> frames) {
    for (uint64_t f : frames) {
      // The value equals the frame number, so marked() later names the entry that was loaded. This
      // holds for frames up to 255, beyond which the cast wraps.
      mark(f, uint8_t(f));
      session_rewind_capture(*s);
    }
  }
  std::vector<uint64_t> ring_frames() const {
    std::vector<uint64_t> out;
    for (const RewindEntry& e : s->states.rewind.entries) out.push_back(e.frame);
    return out;
  }
  // Joins both streams, standard output first, so one comparison covers success and refusal, and
  // an empty result proves that neither stream got a line.
  std::string step() {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    session_rewind_step(*s);
    const std::string out = testing::internal::GetCapturedStdout();
    return out + testing::internal::GetCapturedStderr();
  }
};

TEST_F(RewindTest, StepsGoBackAtLeastSixtyFramesAndDropNewerEntries) {
  rewind_setup(s->states.rewind, 15, 10, 90);
  // With an interval of 15 from frame 90, the capture at 90 makes 105 the next one due, so 95 is
  // skipped; 105 makes it 120, so 110 is skipped. Eight entries remain, below the capacity of 10.
  capture_at({90, 95, 105, 110, 120, 135, 150, 165, 180, 195});
  EXPECT_EQ(ring_frames(), (std::vector<uint64_t>{90, 105, 120, 135, 150, 165, 180, 195}));

  mark(200, 1);
  const uint64_t loads = g_state_load_count;
  // From frame 200 the target is 200 - 60 = 140. Entry 150 is only 50 frames back, so 135 is the
  // newest that qualifies. It stays in the ring, and the next capture is due at 135 + 15 = 150.
  EXPECT_EQ(step(), "rewind_loaded frame=135\n");
  EXPECT_EQ(marked(), 135);
  EXPECT_EQ(ring_frames(), (std::vector<uint64_t>{90, 105, 120, 135}));
  EXPECT_EQ(s->last_presented_frame, 134u);
  EXPECT_EQ(s->states.rewind.next_capture, 150u);
  EXPECT_EQ(g_state_load_count, loads + 1);
  EXPECT_EQ(calls, std::vector<std::string>{"pacer_reset"});  // no mixer reset for a rewind

  // From 135 the target is 75, but the oldest entry is 90, so the step refuses and leaves the
  // console alone.
  EXPECT_EQ(step(), "[velmora:runtime] rewind history is not ready yet\n");
  EXPECT_EQ(marked(), 135);
}

TEST_F(RewindTest, EarlyFramesRewindToTheStart) {
  rewind_setup(s->states.rewind, 30, 10, 0);
  capture_at({0, 30});
  mark(50, 1);
  // Frame 50 has no frame 60 earlier, so the target stops at 0. Entry 30 is only 20 frames back
  // and is dropped as newer.
  EXPECT_EQ(step(), "rewind_loaded frame=0\n");
  EXPECT_EQ(marked(), 0);
  EXPECT_EQ(ring_frames(), std::vector<uint64_t>{0});
}

TEST_F(RewindTest, NoRingOrClosedGateMeansNoHistory) {
  // A capacity of 0 means that no ring is kept, so captures store nothing.
  rewind_setup(s->states.rewind, 15, 0, 0);
  capture_at({0, 100, 200});
  EXPECT_TRUE(ring_frames().empty());
  // Rewind off: said once, not at every repeat of the held key.
  EXPECT_EQ(step(), "[velmora:runtime] rewind is off: no rewind history is kept in this session\n");
  EXPECT_EQ(step(), "");
  EXPECT_EQ(step(), "");

  // The player switched the assist tools off: no capture, and a step does nothing at all.
  rewind_setup(s->states.rewind, 15, 10, 0);
  options.assist_tools_user_toggle = true;
  bool enabled = false;
  // The gate reads the variable by reference at each call, so changing it later opens the gate
  // without another setup.
  s->states.window.assist_tools_enabled = [&] { return enabled; };
  capture_at({0, 100});
  EXPECT_TRUE(ring_frames().empty());
  mark(200, 1);
  EXPECT_EQ(step(), "");
  enabled = true;
  // Frame 100 was already offered while the gate was closed. It is accepted now because refused
  // captures don't move the next due frame.
  capture_at({100});
  EXPECT_EQ(ring_frames(), std::vector<uint64_t>{100});
}

TEST(AssistScript, ParsesEventsAndNamesTheFirstBadOne) {
  std::vector<AssistEvent> events;
  std::string bad;
  // Two events may share a frame, and a trailing semicolon adds no event. Slots run up to 10, and
  // an event's text leaves out the frame prefix.
  ASSERT_TRUE(assist_script_parse("3:save2;3:fast_on;10:load10;12:rewind;12:fast_off;", events, &bad));
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[0].kind, kAssistSave);
  EXPECT_EQ(events[0].slot, 2);
  EXPECT_EQ(events[0].text, "save2");
  EXPECT_EQ(events[2].kind, kAssistLoad);
  EXPECT_EQ(events[2].slot, 10);
  EXPECT_EQ(events[3].kind, kAssistRewind);
  EXPECT_EQ(events[4].frame, 12u);

  // Frames start at 1 and may not go backwards; slots run from 1 to 10 with nothing after the
  // digits. The reported text is the failing event as written, leading space included. Twenty
  // nines exceed the 64-bit maximum of 18446744073709551615, so they must be refused and not
  // wrapped.
  const struct {
    const char* script;
    const char* bad;
  } cases[] = {
      {"0:fast_on", "0:fast_on"},
      {"1:save11", "1:save11"},
      {"1:save2x", "1:save2x"},
      {"1:save", "1:save"},
      {"1:load0", "1:load0"},
      {"2:fast_on;1:fast_off", "1:fast_off"},
      {"x1:rewind", "x1:rewind"},
      {" 1:rewind", " 1:rewind"},
      {"1:jump", "1:jump"},
      {"1fast_on", "1fast_on"},
      {"99999999999999999999:fast_on", "99999999999999999999:fast_on"},
      {"1:save99999999999999999999", "1:save99999999999999999999"},
  };
  // The same string receives each report. Neighbouring cases expect different texts, so a parse
  // that failed without writing it would be noticed.
  for (const auto& c : cases) {
    EXPECT_FALSE(assist_script_parse(c.script, events, &bad)) << c.script;
    EXPECT_EQ(bad, c.bad) << c.script;
  }
}

}  // namespace
