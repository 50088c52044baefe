/*
 * Checks scene files from loading through saving and cloning to the errors for bad input. A static
 * initialiser registers the record, asset and component types declared here, and the names given
 * to it are the keys used in the JSON. One fixture scene feeds the load, save and clone tests,
 * which check that references between objects, components and assets land on the right instances.
 * The error tests build small texts in place and compare the file, object path and field carried
 * by the DataError. The asset test at the end works on a copy in a temporary folder, because it
 * saves.
 */
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/data/asset_types.h"
#include "platform/data/assets.h"
#include "platform/data/clone.h"
#include "platform/data/component_types.h"
#include "platform/data/field_traits.h"
#include "platform/data/record_types.h"
#include "platform/data/scene_file.h"
#include "platform/scene/world.h"
#include "tests/support/temp_folder.h"

namespace kalimba {
namespace {

// The macro comes from the build. Assets made with this root take paths relative to it, such as
// "notes/c_major.json".
const std::filesystem::path kFixtures = std::filesystem::path(KALIMBA_DATA_FIXTURES);

enum class Mode { PRESS = 0, SWIPE = 1, HYBRID = 2 };

// Registered as a record: it has no file of its own and is written inline in a component's field.
// Errors inside it extend that field's path, as in "Probe.steps[1].notes[0]".
struct Step {
  float time = 0;
  std::vector<int> notes;
};

struct NoteList {
  std::vector<std::string> names;
  // Counted by the callback given at registration. It is shared by all tests in the program, so a
  // test that checks it has to reset it first.
  static inline int loads = 0;
};

struct TestRenderer : Component {
  Color color = Color::white();
};

// Has two renderer handles so that the tests can tell the required renderer from one the file adds
// after it.
struct TestMarker : Component {
  using RequiredComponents = Requires<TestRenderer>;
  Handle<TestRenderer> m_Renderer;
  Handle<TestRenderer> second;
  Handle<SceneObject> tine;
  std::shared_ptr<NoteList> noteList;
  int travelled = 0; // run-time state, not declared
};

// Declares one or more fields of each kind the tests read, from plain numbers to handles, a shared
// asset and lists of records.
struct Probe : Component {
  bool flag = false;
  int count = 0;
  float speed = 0;
  double precise = 0;
  std::string label;
  Mode m_Mode = Mode::PRESS;
  Vector2 v2;
  Vector3 v3;
  Vector4 v4;
  Quaternion rotation;
  Color tint;
  Curve envelope;
  Handle<SceneObject> target;
  Handle<TestMarker> marker;
  std::shared_ptr<NoteList> noteList;
  std::vector<Handle<SceneObject>> targets;
  std::vector<Step> steps;
};

// Runs before the tests start. TestMarker::travelled is not listed, and that is why a clone does
// not carry it over.
const bool sceneTypesRegistered = [] {
  RecordTypes::add<Step>("Step").field("time", &Step::time).field("notes", &Step::notes);
  AssetTypes::add<NoteList>("NoteList", [](NoteList&) {
    ++NoteList::loads;
  }).field("names", &NoteList::names);
  ComponentTypes::add<TestRenderer>("TestRenderer").field("color", &TestRenderer::color);
  ComponentTypes::add<TestMarker>("TestMarker")
      .field("m_Renderer", &TestMarker::m_Renderer)
      .field("second", &TestMarker::second)
      .field("tine", &TestMarker::tine)
      .field("noteList", &TestMarker::noteList);
  ComponentTypes::add<Probe>("Probe")
      .field("flag", &Probe::flag)
      .field("count", &Probe::count)
      .field("speed", &Probe::speed)
      .field("precise", &Probe::precise)
      .field("label", &Probe::label)
      .field("m_Mode", &Probe::m_Mode)
      .field("v2", &Probe::v2)
      .field("v3", &Probe::v3)
      .field("v4", &Probe::v4)
      .field("rotation", &Probe::rotation)
      .field("tint", &Probe::tint)
      .field("envelope", &Probe::envelope)
      .field("target", &Probe::target)
      .field("marker", &Probe::marker)
      .field("noteList", &Probe::noteList)
      .field("targets", &Probe::targets)
      .field("steps", &Probe::steps);
  return true;
}();

using testing::readTextFile;

TEST(SceneFile, LoadsNestedObjectsReferencesAndAssets) {
  World world;
  Assets assets(kFixtures);
  NoteList::loads = 0;
  Scene& scene = SceneFile::load(world, assets, "scenes/nested.json");

  ASSERT_EQ(scene.rootCount(), 2u);
  SceneObject& kalimba = *scene.root(0);
  EXPECT_EQ(kalimba.tag(), "Instrument");
  EXPECT_EQ(kalimba.layer(), 3);
  EXPECT_EQ(kalimba.transform().localPosition(), Vector3(0, 1.5f, 90));
  // The angles must not be worked back from the rotation: 270 and -90 degrees describe the same
  // turn, so the file's own numbers could be lost.
  EXPECT_EQ(kalimba.transform().localEulerAngles(), Vector3(-5, 270, 0)) << "kept as written";

  SceneObject& tines = *kalimba.child(0);
  SceneObject& marker = *kalimba.child(1);
  EXPECT_FALSE(marker.activeSelf());
  EXPECT_EQ(marker.transform().localScale(), Vector3(2, 2, 2));

  const Probe& p = *kalimba.getComponent<Probe>();
  EXPECT_TRUE(p.flag);
  EXPECT_EQ(p.count, -7);
  // The float and the double nearest to 0.1 are different values, so these two exact comparisons
  // show that each field is read at its own precision.
  EXPECT_EQ(p.speed, 0.1f);
  EXPECT_EQ(p.precise, 0.1);
  EXPECT_EQ(p.label, "audioReс");
  EXPECT_EQ(p.m_Mode, Mode::HYBRID);
  EXPECT_EQ(p.v4, Vector4(1, 2, 3, 4));
  EXPECT_EQ(p.tint, Color(1, 0.5f, 0.25f, 1));
  ASSERT_EQ(p.envelope.keys().size(), 3u);
  EXPECT_EQ(p.envelope.keys()[2], (Keyframe{3, 0, -1, 0}));
  EXPECT_EQ(p.target.get(), tines.child(1)->child(0)) << "proxy1 of the second tine";
  ASSERT_EQ(p.targets.size(), 3u);
  EXPECT_EQ(p.targets[0].get(), tines.child(0));
  // The last entry of the list is a reference to nothing, which keeps its place as an empty
  // handle.
  EXPECT_FALSE(p.targets[2]);
  ASSERT_EQ(p.steps.size(), 2u);
  EXPECT_EQ(p.steps[0].notes, (std::vector<int>{1, 2}));

  const TestMarker* m = marker.getComponent<TestMarker>();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(p.marker.get(), m);
  EXPECT_FALSE(m->enabled());
  std::vector<TestRenderer*> renderers;
  // The marker's requirement already brings one renderer. The file's first renderer entry fills
  // that one and the second adds another, so there are two and not three.
  marker.getComponents(renderers);
  ASSERT_EQ(renderers.size(), 2u) << "the required renderer is the file's first one";
  EXPECT_EQ(m->m_Renderer.get(), renderers[0]);
  EXPECT_EQ(m->second.get(), renderers[1]);
  EXPECT_EQ(renderers[1]->color, Color(1, 0, 0, 1));

  ASSERT_TRUE(p.noteList);
  EXPECT_EQ(p.noteList, m->noteList) << "one asset, referenced twice by different spellings";
  EXPECT_EQ(NoteList::loads, 1);
  EXPECT_EQ(p.noteList->names, (std::vector<std::string>{"C4", "D4", "E4"}));
}

TEST(SceneFile, SavingALoadedSceneTwiceGivesTheSameBytes) {
  Assets assets(kFixtures);
  World first;
  Scene& loaded = SceneFile::load(first, assets, "scenes/nested.json");
  const std::string saved = SceneFile::write(loaded, assets, "saved.json");

  World second;
  std::vector<SceneObject*> roots;
  // The text is read inside the callback, while the new scene is being set up. The roots are
  // captured by reference because they are needed again after loadScene returns.
  second.loadScene(
      "again", [&](Scene&) { roots = SceneFile::readText(second, assets, saved, "saved.json"); });
  // Compared with the first save and not with the fixture, whose spelling may differ: it refers to
  // the same asset in two ways, for example.
  EXPECT_EQ(SceneFile::write(roots, assets, "saved.json"), saved);
  EXPECT_NE(saved.find("\"speed\": 0.1,"), std::string::npos) << "shortest float digits";
  // The index is written because the tines share a name, and "tine" alone would be ambiguous when
  // read back.
  EXPECT_NE(saved.find("\"Kalimba/Tines/tine[1]/proxy1\""), std::string::npos);
  EXPECT_NE(saved.find("\"noteList\": \"notes/c_major.json\""), std::string::npos);

  testing::TempFolder folder;
  SceneFile::save(loaded, assets, folder / "copy.json");
  EXPECT_EQ(readTextFile(folder / "copy.json"), saved);
}

TEST(SceneFile, CloneReferencesPointIntoTheClone) {
  World world;
  Assets assets(kFixtures);
  Scene& scene = SceneFile::load(world, assets, "scenes/nested.json");
  SceneObject& kalimba = *scene.root(0);
  SceneObject& marker = *kalimba.child(1);
  TestMarker& original = *marker.getComponent<TestMarker>();
  // Differs from the initial 0, so the check on the copy below can tell a fresh value from a
  // copied one.
  original.travelled = 42;

  SceneObject& copy = clone(marker, &kalimba);
  EXPECT_EQ(copy.name(), "Marker");
  EXPECT_EQ(copy.parent(), &kalimba);
  EXPECT_FALSE(copy.activeSelf());
  EXPECT_EQ(copy.transform().localScale(), Vector3(2, 2, 2));
  ASSERT_EQ(copy.childCount(), 1u);
  EXPECT_EQ(copy.child(0)->tag(), "Hint");

  const TestMarker& m = *copy.getComponent<TestMarker>();
  std::vector<TestRenderer*> renderers;
  copy.getComponents(renderers);
  ASSERT_EQ(renderers.size(), 2u);
  EXPECT_EQ(m.m_Renderer.get(), renderers[0]) << "its own renderer, not the template's";
  EXPECT_EQ(m.second.get(), renderers[1]);
  // A handle is redirected when its target was cloned too. The tine lies outside the marker's
  // subtree and has no copy, so both markers point at the same one.
  EXPECT_EQ(m.tine.get(), original.tine.get()) << "outside the subtree: kept";
  EXPECT_EQ(m.noteList, original.noteList);
  EXPECT_FALSE(m.enabled());
  EXPECT_EQ(m.travelled, 0) << "undeclared state starts from the constructor";

  // The root's own components and a reference to the root itself.
  const Probe& probe = *kalimba.getComponent<Probe>();
  // By now kalimba also holds the Marker copy made above. Index 1 below still means the first
  // Marker, so the test relies on added children coming after the existing ones.
  SceneObject& kalimbaCopy = clone(kalimba);
  const Probe& copied = *kalimbaCopy.getComponent<Probe>();
  // The same steps down as to the original target, but from the copied root: a handle left
  // pointing into the template would fail here.
  EXPECT_EQ(copied.target.get(), kalimbaCopy.child(0)->child(1)->child(0));
  EXPECT_NE(copied.target.get(), probe.target.get());
  EXPECT_EQ(copied.marker.get(), kalimbaCopy.child(1)->getComponent<TestMarker>());
  EXPECT_EQ(copied.envelope, probe.envelope);
  EXPECT_EQ(copied.steps.size(), 2u);
}

TEST(SceneFile, ContentErrorsNameFileObjectAndField) {
  // One faulty scene and what its error must say. `object` and `field` are compared exactly, while
  // `what` has to occur somewhere in the message.
  struct Case {
    const char* name;
    const char* objects; // the "objects" array
    const char* object;
    const char* field;
    const char* what;
  };
  // Indexes in the expected places count from zero. In the ambiguous case "Root/A[1]" is a good
  // reference, so the error belongs to the second list entry, "Probe.targets[1]". The last case
  // has two children named "p", which makes the faulty one "T/p[1]".
  const Case cases[] = {
      {"unknown component", R"([{"name": "Root", "children": [{"name": "Child",
          "components": [{"type": "Probe"}, {"type": "NoteControler"}]}]}])",
       "Root/Child", "components[1].type", "unknown component \"NoteControler\""},
      {"unknown field", R"([{"name": "Root", "components": [{"type": "Probe",
          "fields": {"m_Mdoe": 1}}]}])",
       "Root", "Probe.m_Mdoe", "no field \"m_Mdoe\""},
      {"unknown object key", R"([{"name": "Root", "postion": [0, 0, 0]}])", "Root", "postion",
       "unknown key"},
      {"wrong type", R"([{"name": "Root", "components": [{"type": "Probe",
          "fields": {"count": "3"}}]}])",
       "Root", "Probe.count", "expected an integer, got the string \"3\""},
      {"float for an int", R"([{"name": "Root", "components": [{"type": "Probe",
          "fields": {"count": 1.5}}]}])",
       "Root", "Probe.count", "expected an integer"},
      {"short vector", R"([{"name": "Root", "components": [{"type": "Probe",
          "fields": {"v3": [1, 2]}}]}])",
       "Root", "Probe.v3", "array of 3 numbers"},
      {"wrong type in a record", R"([{"name": "Root", "components": [{"type": "Probe",
          "fields": {"steps": [{"time": 1}, {"time": 1, "notes": [true]}]}}]}])",
       "Root", "Probe.steps[1].notes[0]", "expected an integer"},
      {"dangling object", R"([{"name": "Root", "children": [{"name": "A"}],
          "components": [{"type": "Probe", "fields": {"target": "Root/B"}}]}])",
       "Root", "Probe.target", "no object 'Root/B'"},
      {"ambiguous name", R"([{"name": "Root", "children": [{"name": "A"}, {"name": "A"}],
          "components": [{"type": "Probe", "fields": {"targets": ["Root/A[1]", "Root/A"]}}]}])",
       "Root", "Probe.targets[1]", "'Root/A' is ambiguous"},
      {"dangling component", R"([{"name": "Root", "children": [{"name": "X",
          "components": [{"type": "Probe", "fields": {"marker":
            {"object": "Root", "component": "TestMarker"}}}]}]}])",
       "Root/X", "Probe.marker", "no TestMarker on 'Root'"},
      {"missing asset", R"([{"name": "Root", "components": [{"type": "Probe",
          "fields": {"noteList": "notes/missing.json"}}]}])",
       "Root", "Probe.noteList", "notes/missing.json: cannot open"},
      {"asset outside the content", R"([{"name": "Root", "components": [{"type": "Probe",
          "fields": {"noteList": "../secret.json"}}]}])",
       "Root", "Probe.noteList", "may not leave the content folder"},
      {"duplicate sibling names in the object path", R"([{"name": "T", "children": [
          {"name": "p"}, {"name": "p", "layer": "x"}]}])",
       "T/p[1]", "layer", "expected an integer"},
  };
  Assets assets(kFixtures);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new world for each case, so that objects left by one failure cannot be counted in the
    // next.
    World world;
    const std::string text = std::string(R"({"objects": )") + c.objects + "}";
    try {
      SceneFile::readText(world, assets, text, "scenes/bad.json");
      ADD_FAILURE() << "expected a DataError";
    } catch (const DataError& e) {
      const std::string message = e.what();
      EXPECT_EQ(e.where().file, "scenes/bad.json");
      EXPECT_EQ(e.where().object, c.object);
      EXPECT_EQ(e.where().field, c.field);
      // Checks the wording of the place as a whole, since the parts compared above could be right
      // and still be missing from the message a user sees.
      EXPECT_NE(message.find(std::string("scenes/bad.json: object '") + c.object + "': field '" +
                             c.field + "': "),
                std::string::npos)
          << message;
      EXPECT_NE(message.find(c.what), std::string::npos) << message;
    }
    // Nothing half-built is left to run.
    world.step();
    // A destroyed object may still be listed as a root, so the test accepts either an empty scene
    // or one whose roots are all marked destroyed.
    for (std::size_t i = 0; i < world.activeScene().rootCount(); ++i)
      EXPECT_TRUE(world.activeScene().root(i)->isDestroyed());
  }
}

TEST(SceneFile, MalformedJsonNamesTheFileAndWhereKnownItsLineAndColumn) {
  World world;
  Assets assets(kFixtures);
  // The comma after "Root" promises another key, so the error lies at the closing brace. On the
  // second line that is column 19: two spaces, the opening brace, "name" in 4 to 9, "Root" in 12
  // to 17 and the comma in 18.
  const std::string text = "{\"objects\": [\n  {\"name\": \"Root\",}\n]}";
  try {
    SceneFile::readText(world, assets, text, "scenes/broken.json");
    FAIL() << "expected a DataError";
  } catch (const DataError& e) {
    const std::string message = e.what();
    // Tests the start of the message and leaves the parser's own explanation after it open.
    EXPECT_EQ(message.rfind("scenes/broken.json:2:19: malformed JSON: ", 0), 0u) << message;
  }
  // Found by fuzzing: a number beyond a double's range escaped as the JSON library's own error.
  for (const std::string number : {"1e999", "-71E77770", "9999999e9999999999"}) {
    // The number stands where a name should be, but its size is reported first because that is
    // found while parsing, before the scene's keys are looked at. It begins at column 23, after
    // the 22 characters of {"objects": [{"name": and a space.
    try {
      SceneFile::readText(world, assets, "{\"objects\": [{\"name\": " + number + "}]}",
                          "scenes/huge.json");
      FAIL() << "expected a DataError for " << number;
    } catch (const DataError& e) {
      EXPECT_EQ(std::string(e.what()),
                "scenes/huge.json:1:23: the number " + number + " is out of range");
    }
  }
  try {
    SceneFile::read(world, assets, "scenes/none.json");
    FAIL() << "expected a DataError";
  } catch (const DataError& e) {
    // There is no line or column, because no text was read.
    EXPECT_EQ(std::string(e.what()), "scenes/none.json: cannot open the file");
  }
}

} // namespace
} // namespace kalimba

namespace kalimba {
namespace {

TEST(Assets, SavedAssetReadsBackAndWrongTypesAreRefused) {
  testing::TempFolder folder;
  std::filesystem::create_directories(folder / "notes");
  // The test changes and saves this file, so it works on a copy and leaves the fixture as the
  // other tests expect it.
  std::filesystem::copy_file(kFixtures / "notes/c_major.json", folder / "notes/c_major.json");
  {
    // Limited to this block so that the second Assets starts with nothing loaded. "F4" can then
    // come only from the file on disk.
    Assets assets(folder.path());
    auto notes = assets.load<NoteList>("notes/c_major.json");
    notes->names.push_back("F4");
    // No path is passed: the file to write follows from where the asset was loaded.
    assets.save(*notes);
  }
  Assets assets(folder.path());
  EXPECT_EQ(assets.load<NoteList>("notes/c_major.json")->names.back(), "F4");
  try {
    // Step is registered as a record and not as an asset, so asking for it by path must fail with
    // an error that names the file.
    assets.load<Step>("notes/c_major.json");
    FAIL() << "expected a DataError";
  } catch (const DataError& e) {
    EXPECT_EQ(e.where().file, "notes/c_major.json");
  }
}

} // namespace
} // namespace kalimba
