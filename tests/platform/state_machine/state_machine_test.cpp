/*
 * Drives state graphs written as JSON through loading, running and saving, with an action that
 * records what happens to it. A typical test writes graph text to a temporary folder, loads it,
 * gives it to a runner and steps the world. The action appends its hook calls to one global trace,
 * so order is checked by comparing entries, and the fixture empties that trace for each test. The
 * last tests load faulty graphs and check which file and field the error names.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/data/assets.h"
#include "platform/data/data_error.h"
#include "platform/data/scene_file.h"
#include "platform/platform_types.h"
#include "platform/state_machine/state_machine_runner.h"
#include "tests/support/temp_folder.h"
#include "tests/support/world_fixture.h"

namespace kalimba {
namespace {

enum class Mode { PRESS = 0, SWIPE = 1, HYBRID = 2 };

std::vector<std::string> trace;

// Writes what it sees into the trace. `frames` > 0 keeps it running for that many frames.
class Probe : public StateAction {
public:
  ObjectVar target;
  IntVar count;
  BoolVar flag;
  EnumVar<Mode> mode;
  std::string label;
  int frames = 0;
  bool sendOnEnter = false;

  // Sets the defaults that hold when a graph leaves a field out; a missing label therefore shows
  // up in the trace as "unnamed".
  void onReset() override {
    label = "unnamed";
    target.clear();
  }
  void onInit() override {
    // Looked up once: later changes of the variable are not seen.
    cached_ = value(target);
    trace.push_back("init " + label);
  }
  void onEnter() override {
    // Read afresh on each entry, unlike cached_, so one trace line shows both the variable's
    // present object and the one it held at init.
    SceneObject* o = value(target);
    trace.push_back("enter " + label + " target=" + (o ? o->name() : "none") +
                    " cached=" + (cached_ ? cached_->name() : "none") + " count=" +
                    std::to_string(value(count)) + " flag=" + (value(flag) ? "1" : "0") +
                    " mode=" + std::to_string(static_cast<int>(value(mode))));
    // Sent before this action finishes and before later actions of the state are entered, which
    // lets a test see whether the machine defers the event.
    if (sendOnEnter)
      machine()->send("go");
    // Reloaded on each entry, so a state entered again runs its full length. With frames = 2, the
    // first onFrame leaves 1 and the second reaches 0 and finishes; with 0 the action finishes
    // here and gets no onFrame.
    left_ = frames;
    if (left_ == 0)
      finish();
  }
  void onFrame() override {
    trace.push_back("frame " + label);
    if (--left_ <= 0)
      finish();
  }
  void onExit() override { trace.push_back("exit " + label); }

private:
  SceneObject* cached_ = nullptr;
  int left_ = 0;
};

// Initialised before the tests run, so the "Probe" type is known by the time a graph is loaded.
// The strings given to field() are the keys used in the graph's JSON.
const bool registered = [] {
  registerPlatformTypes();
  StateActions::add<Probe>("Probe")
      .field("target", &Probe::target)
      .field("count", &Probe::count)
      .field("flag", &Probe::flag)
      .field("mode", &Probe::mode)
      .field("label", &Probe::label)
      .field("frames", &Probe::frames)
      .field("sendOnEnter", &Probe::sendOnEnter);
  return true;
}();

// These starting values appear in the trace as count=3 flag=1 mode=2. The order matters too: the
// save test expects the enumeration at index 3.
const char* const kVariables = R"("variables": [
      {"name": "player", "type": "object"},
      {"name": "track", "type": "integer", "value": 3},
      {"name": "preview", "type": "boolean", "value": true},
      {"name": "gesture", "type": "enumeration", "enum": "GestureType", "value": 2}])";

// A probe action with every variable given; `extra` adds fields.
std::string probe(const std::string& label, const std::string& extra = "") {
  // The extra text lands right after the label's closing quote, so it must begin with a comma:
  // probe("slow", R"(, "frames": 2)") ends in "label": "slow", "frames": 2}}.
  return R"({"type": "Probe", "fields": {"target": "player", "count": "track", "flag": "preview",
      "mode": "gesture", "label": ")" +
         label + "\"" + extra + "}}";
}

class StateMachines : public testing::WorldFixture {
protected:
  StateMachines() {
    trace.clear();
    // An output stream does not create missing folders, so this one must exist before the first
    // write into it.
    std::filesystem::create_directories(folder_ / "graphs");
  }

  void write(const std::string& name, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the whole text is in the file
    // before a load reads it. Binary mode keeps line ends as written.
    std::ofstream(folder_ / name, std::ios::binary) << text;
  }
  std::string read(const std::string& name) {
    std::ifstream in(folder_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Takes the state objects without the enclosing brackets, which are added here. Every call
  // overwrites the same g.json.
  std::shared_ptr<StateGraph> graph(const std::string& states, const std::string& start = "idle") {
    write("graphs/g.json", std::string(R"({"type": "StateGraph", "fields": {"start": ")") + start +
                               "\", " + kVariables + ", \"states\": [" + states + "]}}");
    return assets_.load<StateGraph>("graphs/g.json");
  }
  // A runner on its own object with the player variable bound to `player`.
  StateMachineRunner& runner(std::shared_ptr<StateGraph> g, SceneObject* player) {
    auto& r = world().createObject("flow").addComponent<StateMachineRunner>();
    r.graph = std::move(g);
    r.objects.push_back({"player", player});
    return r;
  }

  // Declaration order matters: folder_ refers to the path inside scratch_, and assets_ is built
  // from folder_. Destruction runs in reverse, so the folder outlives the assets.
  testing::TempFolder scratch_{"kalimba-state-machines"};
  const std::filesystem::path& folder_ = scratch_.path();
  Assets assets_{folder_};
};

// Two states joined in a loop: "go" leads from idle to play and "stop" leads back. Neither has a
// transition on FINISHED, so both stay current after their probes finish at once.
const std::string kTwoStates = R"({"name": "idle", "actions": [)" + probe("a") + ", " + probe("b") +
                               R"(], "transitions": [{"event": "go", "to": "play"}]},
       {"name": "play", "actions": [)" +
                               probe("c") +
                               R"(], "transitions": [{"event": "stop", "to": "idle"}]})";

TEST_F(StateMachines, StartsInStartedHookRunsActionsInOrderAndFollowsEvents) {
  auto& player = world().createObject("Player");
  auto& r = runner(graph(kTwoStates), &player);
  EXPECT_TRUE(trace.empty()) << "nothing runs before the runner's started hook";
  step();
  // Actions of all states are initialised before the start state is entered, which is why "init c"
  // appears although play is not current yet.
  const std::vector<std::string> started = {
      "init a", "init b", "init c", "enter a target=Player cached=Player count=3 flag=1 mode=2",
      "enter b target=Player cached=Player count=3 flag=1 mode=2"};
  EXPECT_EQ(trace, started);
  EXPECT_EQ(r.machine()->currentState(), "idle");

  trace.clear();
  r.SendEvent("stop"); // idle has no transition on it
  r.machine()->setInteger("track", 7);
  // No step follows before the trace is compared, so SendEvent must carry out the transition
  // within the call. Clearing the variable changes target to none, while cached keeps the object
  // found at init.
  r.machine()->setObject("player", nullptr);
  r.SendEvent("go");
  EXPECT_EQ(trace,
            (std::vector<std::string>{"exit a", "exit b",
                                      "enter c target=none cached=Player count=7 flag=1 mode=2"}));
  EXPECT_EQ(r.machine()->currentState(), "play");
}

TEST_F(StateMachines, EventsSentBeforeTheStartWaitForIt) {
  world().loadScene("lesson", [&](Scene&) {
    auto& holder = world().createObject("holder");
    // Switched off before the runner is created beneath it, so the runner cannot start while the
    // scene loads and both events have to wait.
    holder.setActive(false);
    auto& r = world().createObject("flow", &holder).addComponent<StateMachineRunner>();
    r.graph = graph(kTwoStates);
    r.SendEvent("go");
    r.PostEvent("stop");
  });
  SceneObject* holder = world().find("holder");
  ASSERT_NE(holder, nullptr);
  auto* r = holder->getComponentInChildren<StateMachineRunner>(true);
  step(3);
  EXPECT_TRUE(trace.empty()) << "an inactive runner has not started";
  EXPECT_FALSE(r->machine()->started());

  holder->setActive(true);
  // One frame covers the start and both events: three inits, enter a, enter b, exit a, exit b,
  // enter c, exit c, then enter a and enter b again. The single "exit c" proves that play was
  // really visited.
  step();
  ASSERT_GE(trace.size(), 5u);
  EXPECT_EQ(trace[3].substr(0, 7), "enter a");
  EXPECT_EQ(r->machine()->currentState(), "idle") << "go, then the posted stop, in order";
  EXPECT_EQ(trace.back().substr(0, 7), "enter b");
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "exit c"), 1);
}

TEST_F(StateMachines, FinishedStateMovesOnInFrameWorkOneTransitionAFrame) {
  // idle is done only when both of its actions are, so slow decides the moment. The ring states
  // have no actions and count as finished straight away; without a limit per frame they would
  // chase each other endlessly.
  auto g = graph(R"({"name": "idle", "actions": [)" + probe("slow", R"(, "frames": 2)") + ", " +
                 probe("quick") + R"(], "transitions": [{"event": "FINISHED", "to": "ring1"}]},
      {"name": "ring1", "transitions": [{"event": "FINISHED", "to": "ring2"}]},
      {"name": "ring2", "transitions": [{"event": "FINISHED", "to": "ring1"}]})");
  auto& r = runner(g, nullptr);
  std::vector<std::string> entered;
  step(); // started, idle entered, then frame work: slow has 1 frame left
  // Added after idle was entered, so idle is missing from the list.
  r.machine()->stateEntered.add([&](const std::string& s) { entered.push_back(s); });
  EXPECT_EQ(r.machine()->currentState(), "idle");
  step(); // slow finishes: idle is done
  EXPECT_EQ(r.machine()->currentState(), "ring1");
  // ring1 was entered in the previous step, and these four frames add ring2, ring1, ring2 and
  // ring1, giving five entries.
  step(4);
  EXPECT_EQ(entered, (std::vector<std::string>{"ring1", "ring2", "ring1", "ring2", "ring1"}));
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "frame slow"), 2);
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "frame quick"), 0) << "it finished at once";
}

TEST_F(StateMachines, EventSentDuringAnEntryIsHandledAfterTheEntry) {
  auto g = graph(R"({"name": "idle", "actions": [)" + probe("a", R"(, "sendOnEnter": true)") +
                 ", " + probe("b") + R"(], "transitions": [{"event": "go", "to": "play"}]},
      {"name": "play", "actions": [)" +
                 probe("c") + "]}");
  runner(g, nullptr);
  step();
  // Three inits, two entries, two exits and the entry of c make eight, so the event was handled
  // within the starting frame.
  ASSERT_EQ(trace.size(), 8u);
  EXPECT_EQ(trace[3].substr(0, 7), "enter a");
  EXPECT_EQ(trace[4].substr(0, 7), "enter b") << "the state's entry completes first";
  EXPECT_EQ(trace[5], "exit a");
  EXPECT_EQ(trace[7].substr(0, 7), "enter c");
}

TEST_F(StateMachines, EveryRunnerHasActionsAndValuesOfItsOwn) {
  auto g = graph(kTwoStates);
  auto& one = runner(g, nullptr);
  auto& two = runner(g, nullptr);
  step();
  one.machine()->setInteger("track", 1);
  two.machine()->setBoolean("preview", false);
  EXPECT_EQ(one.machine()->integer("track"), 1);
  EXPECT_EQ(two.machine()->integer("track"), 3);
  EXPECT_EQ(one.machine()->integer("preview"), 1);
  // Actions are compared by address: each machine holds its own copies, distinct from the other
  // machine's and from the prototype stored in the shared graph.
  EXPECT_NE(one.machine()->actionsOf(0)[0].get(), two.machine()->actionsOf(0)[0].get());
  EXPECT_NE(one.machine()->actionsOf(0)[0].get(), g->states[0].actions[0].prototype.get());
  // Reading is looser than writing: integer() above returns a boolean as 1, but setInteger refuses
  // to store into one and returns false.
  EXPECT_FALSE(one.machine()->setInteger("preview", 4)) << "a boolean, not an integer";
  EXPECT_FALSE(one.machine()->setObject("missing", nullptr));
}

TEST_F(StateMachines, ButtonsAndTheHostSendEvents) {
  auto& r = runner(graph(kTwoStates), nullptr);
  auto& button = world().createObject("PlayButton").addComponent<StateEventButton>();
  button.runner = &r;
  button.eventName = "go";
  step();
  // The click is queued for the next step, so the state is still idle right after this line.
  postHostEvent([&] { button.onClick(); });
  EXPECT_EQ(r.machine()->currentState(), "idle");
  step();
  EXPECT_EQ(r.machine()->currentState(), "play");
  r.PostEvent("stop");
  EXPECT_EQ(r.machine()->currentState(), "play") << "posted events arrive in the next frame";
  step();
  EXPECT_EQ(r.machine()->currentState(), "idle");
}

TEST_F(StateMachines, RunnerAndGraphComeFromFilesAndTheGraphSavesUnchanged) {
  // Called only for the file it writes; the scene below refers to that file by path.
  graph(kTwoStates);
  write("scene.json", R"({"objects": [{"name": "Player"},
      {"name": "flow", "components": [{"type": "StateMachineRunner", "fields": {
        "graph": "graphs/g.json", "objects": [{"variable": "player", "object": "Player"}]}}]}]})");
  SceneFile::load(world(), assets_, "scene.json");
  step();
  EXPECT_EQ(trace.at(3), "enter a target=Player cached=Player count=3 flag=1 mode=2");

  auto g = assets_.load<StateGraph>("graphs/g.json");
  assets_.save(*g);
  const std::string saved = read("graphs/g.json");
  // A separate Assets does the second load, so it cannot reuse anything assets_ holds. The two
  // saved texts are compared with each other, not with the handwritten JSON, whose layout may
  // differ.
  Assets again(folder_);
  auto reloaded = again.load<StateGraph>("graphs/g.json");
  ASSERT_EQ(reloaded->states.size(), 2u);
  EXPECT_EQ(reloaded->variables[3].enumeration, "GestureType");
  again.save(*reloaded);
  EXPECT_EQ(read("graphs/g.json"), saved);
}

TEST_F(StateMachines, ActionLeftOutParameterKeepsItsResetDefault) {
  // Only the label is missing. The four variable parameters are all given, because a graph that
  // omits one is refused, as the malformed cases show with count.
  auto g = graph(R"({"name": "idle", "actions": [{"type": "Probe", "fields": {"count": "track",
      "flag": "preview", "mode": "gesture", "target": "player"}}]})");
  runner(g, nullptr);
  step();
  EXPECT_EQ(trace.at(0), "init unnamed");
}

TEST_F(StateMachines, MalformedGraphIsRefusedNamingFileAndField) {
  struct Case {
    std::string states;
    std::string start;
    std::string field; // expected in the error's field
  };
  // Each entry has one fault, and the expected path points to the exact element, so for duplicates
  // it is the second one that is named. The replace calls swap the 7 characters of "track", quotes
  // included, for an undeclared name or for a variable of the wrong type.
  const Case cases[] = {
      {R"({"name": "idle", "actions": [{"type": "Nope"}]})", "idle", "states[0].actions[0].type"},
      {R"({"name": "idle", "actions": [{"type": "Probe", "fields": {"target": "player",
         "flag": "preview", "mode": "gesture"}}]})",
       "idle", "states[0].actions[0].fields.count"},
      {"{\"name\": \"idle\", \"actions\": [" +
           probe("a").replace(probe("a").find("\"track\""), 7, "\"tracks\"") + "]}",
       "idle", "states[0].actions[0].fields.count"},
      {"{\"name\": \"idle\", \"actions\": [" +
           probe("a").replace(probe("a").find("\"track\""), 7, "\"preview\"") + "]}",
       "idle", "states[0].actions[0].fields.count"},
      {"{\"name\": \"idle\", \"actions\": [" + probe("a", R"(, "colour": 1)") + "]}", "idle",
       "states[0].actions[0].fields.colour"},
      {R"({"name": "idle", "transitions": [{"event": "go", "to": "nowhere"}]})", "idle",
       "states[0].transitions[0].to"},
      {R"({"name": "idle", "transitions": [{"event": "go", "to": "idle"},
          {"event": "go", "to": "idle"}]})",
       "idle", "states[0].transitions[1].event"},
      {R"({"name": "idle"}, {"name": "idle"})", "idle", "states[1].name"},
      {R"({"name": "idle"})", "play", "start"},
      {R"({"name": "idle", "exits": []})", "idle", "states[0].exits"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    // A new Assets for each case, since all of them load the same path and must not see an earlier
    // result.
    Assets fresh(folder_);
    write("graphs/bad.json", std::string(R"({"type": "StateGraph", "fields": {"start": ")") +
                                 c.start + "\", " + kVariables + ", \"states\": [" + c.states +
                                 "]}}");
    try {
      fresh.load<StateGraph>("graphs/bad.json");
      // Records the failure without leaving the test, so the remaining cases still run.
      ADD_FAILURE() << "loaded";
    } catch (const DataError& e) {
      EXPECT_EQ(e.where().file, "graphs/bad.json") << e.what();
      EXPECT_EQ(e.where().field, "StateGraph." + c.field) << e.what();
    }
  }
}

TEST_F(StateMachines, MalformedVariablesAreRefused) {
  // In order: an unsupported type, a starting value on an object, a number for a boolean, an enum
  // name on an integer, and an empty name. The rest of the graph is valid, so only the variable
  // can cause the refusal.
  const char* cases[] = {
      R"({"name": "v", "type": "float"})",
      R"({"name": "v", "type": "object", "value": 1})",
      R"({"name": "v", "type": "boolean", "value": 1})",
      R"({"name": "v", "type": "integer", "enum": "GestureType"})",
      R"({"name": "", "type": "integer"})",
  };
  for (const char* v : cases) {
    SCOPED_TRACE(v);
    Assets fresh(folder_);
    write("graphs/bad.json",
          std::string(R"({"type": "StateGraph", "fields": {"start": "idle", "variables": [)") + v +
              R"(], "states": [{"name": "idle"}]}})");
    try {
      fresh.load<StateGraph>("graphs/bad.json");
      ADD_FAILURE() << "loaded";
    } catch (const DataError& e) {
      EXPECT_EQ(e.where().file, "graphs/bad.json");
      // rfind with position 0 tests for a prefix, so the path may go on to name a key inside the
      // variable.
      EXPECT_EQ(e.where().field.rfind("StateGraph.variables[0]", 0), 0u) << e.what();
    }
  }
}

} // namespace
} // namespace kalimba
