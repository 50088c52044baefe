// Hostile data: nesting, sizes and numbers beyond what the loaders accept.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "platform/data/assets.h"
#include "platform/data/component_types.h"
#include "platform/data/data_document.h"
#include "platform/data/object_path.h"
#include "platform/data/scene_file.h"
#include "platform/scene/world.h"

namespace kalimba {
namespace {

// The value tells one sink from another, so a test can see which entry of the file filled which
// component.
struct LimitSink : Component {
  int value = 0;
};

// Requires a LimitSink, so adding a LimitUser brings a sink with it. The numeric fields differ in
// type because the range allowed for a number follows from the field it is read into.
struct LimitUser : Component {
  using RequiredComponents = Requires<LimitSink>;
  std::int32_t i32 = 0;
  std::uint32_t u32 = 0;
  std::uint8_t u8 = 0;
  float f = 0;
};

// Runs during static initialisation, before the tests start, so the loader already knows both
// types. The strings are the names used in the JSON text and in error fields such as
// "LimitUser.i32".
const bool limitTypesRegistered = [] {
  ComponentTypes::add<LimitSink>("LimitSink").field("value", &LimitSink::value);
  ComponentTypes::add<LimitUser>("LimitUser")
      .field("i32", &LimitUser::i32)
      .field("u32", &LimitUser::u32)
      .field("u8", &LimitUser::u8)
      .field("f", &LimitUser::f);
  return true;
}();

std::string repeat(std::string_view s, int n) {
  std::string out;
  // The count must not be negative: for a non-empty s the cast would turn it into a huge
  // reservation. Zero gives an empty string.
  out.reserve(s.size() * static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i)
    out += s;
  return out;
}

// A chain of objects `depth` deep, each named "a"; the deepest carries `deepest` as extra keys.
std::string chainScene(int depth, const std::string& deepest = "") {
  // A depth of 2 gives {"objects": [{"name": "a", "children": [{"name": "a"}]}]}. The extra keys
  // follow the name directly, so `deepest` has to begin with a comma.
  std::string text = R"({"objects": [)";
  for (int i = 1; i < depth; ++i)
    text += R"({"name": "a", "children": [)";
  text += R"({"name": "a")" + deepest + "}";
  return text + repeat("]}", depth - 1) + "]}";
}

DataError readScene(const std::string& text) {
  World world;
  Assets assets;
  try {
    SceneFile::readText(world, assets, text, "scenes/hostile.json");
  } catch (const DataError& e) {
    return e;
  }
  // FAIL() would not compile here, as it returns from a void function. After this failure the
  // caller gets an empty error, and its own checks go on.
  ADD_FAILURE() << "expected a DataError";
  return DataError({}, "");
}

TEST(DataLimits, NestingBeyondTheLimitIsRefusedBeforeAnyDescent) {
  struct Case {
    const char* name;
    std::string text;
    const char* error; // empty: parses
  };
  // One bracket is one level, so this sits exactly at the limit of 512. Wrapped in one more array,
  // the 513th bracket is the one refused, hence column 513. In the two-line case the first line
  // already opens three levels, so 509 brackets fit on the second line and the error is at column
  // 510.
  const std::string deepArray = repeat("[", kMaxJsonDepth) + repeat("]", kMaxJsonDepth);
  const Case cases[] = {
      {"arrays at the limit", deepArray, ""},
      {"objects at the limit",
       repeat(R"({"k":)", kMaxJsonDepth - 1) + "{}" + repeat("}", kMaxJsonDepth - 1), ""},
      {"brackets inside strings do not count", R"({"s": ")" + repeat("[{\\\"", 50'000) + R"("})",
       ""},
      {"one array too many", "[" + deepArray + "]", ":1:513: nested deeper than 512"},
      {"a field nested 50000 deep, over lines",
       std::string(R"({"notes": [{"time": )") + "\n" + repeat("[", 50'000) + repeat("]", 50'000) +
           "}]}",
       "song.json:2:510: nested deeper than 512"},
      {"objects too deep",
       repeat(R"({"k":)", kMaxJsonDepth + 1) + "1" + repeat("}", kMaxJsonDepth + 1),
       "nested deeper than 512"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      const DataDocument doc = DataDocument::parse(c.text, "song.json");
      // Reached when the text parsed, so a case that names an error fails here.
      EXPECT_STREQ(c.error, "");
      // What parses within the limit also writes back.
      EXPECT_FALSE(doc.dump().empty());
    } catch (const DataError& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
      // An empty string is found in any message, so the check above would pass for a case that
      // should have parsed. This one catches it.
      EXPECT_NE(*c.error, '\0') << e.what();
      EXPECT_EQ(e.where().file, "song.json");
    }
  }
}

TEST(DataLimits, ObjectTreesDeeperThanTheLimitAreRefusedNamingTheObject) {
  ASSERT_TRUE(limitTypesRegistered);
  {
    World world;
    Assets assets;
    // Exactly the allowed number of objects, to show that the limit itself still loads.
    const auto roots = SceneFile::readText(world, assets, chainScene(kMaxObjectDepth), "ok.json");
    ASSERT_EQ(roots.size(), 1u);
    int depth = 1;
    // Each object has at most one child, so following child 0 down to the leaf visits the whole
    // chain.
    for (const SceneObject* o = roots[0]; o->childCount() > 0; o = o->child(0))
      ++depth;
    EXPECT_EQ(depth, kMaxObjectDepth);
  }
  // Starts with one name and adds kMaxObjectDepth - 1 more, which is the path of the deepest
  // object allowed. Without siblings of the same name, no index appears in it.
  std::string path = "a";
  for (int i = 1; i < kMaxObjectDepth; ++i)
    path += "/a";
  // One level too many: named at the deepest object allowed and its children.
  const DataError deep = readScene(chainScene(kMaxObjectDepth + 1));
  // 201 objects nest 2 + 200 * 2 + 1 = 403 JSON levels, below 512, so this error comes from the
  // object limit and not from the parser.
  EXPECT_EQ(deep.where().file, "scenes/hostile.json");
  EXPECT_EQ(deep.where().object, path);
  EXPECT_EQ(deep.where().field, "children");
  EXPECT_NE(deep.reason().find("deeper than 200"), std::string::npos) << deep.what();
  // An error deep in an allowed tree still names the whole path.
  const DataError field = readScene(chainScene(kMaxObjectDepth, R"(, "layer": 99)"));
  EXPECT_EQ(field.where().object, path);
  EXPECT_EQ(field.where().field, "layer");
  // Far too deep for the JSON limit: refused while parsing.
  EXPECT_NE(readScene(chainScene(100'000)).reason().find("nested deeper"), std::string::npos);
}

TEST(DataLimits, LongListsLoadWithSharedNamesAndRequiredComponents) {
  // Siblings sharing names are indexed among themselves; references find them by index.
  constexpr int kSiblings = 3000;
  std::string text = R"({"objects": [)";
  for (int i = 0; i < kSiblings; ++i) {
    if (i)
      text += ',';
    text += R"({"name": ")";
    // Even entries get names of their own such as "n0" and "n2", while the 1500 odd ones all share
    // "odd".
    if (i % 2) {
      text += "odd";
    } else {
      text += 'n';
      text += std::to_string(i);
    }
    text += R"(", "components": [{"type": "LimitSink", "fields": {"value": )";
    text += std::to_string(i);
    text += "}}]}";
  }
  // Each LimitUser takes the LimitSink it required, or the next one given its own entry.
  constexpr int kPairs = 2000;
  text += R"(, {"name": "many", "components": [)";
  // Neither entry of a pair can be dropped: the LimitUser entry brings in a required sink, and the
  // LimitSink entry after it fills that sink instead of adding another.
  for (int i = 0; i < kPairs; ++i)
    text += std::string(i ? "," : "") + R"({"type": "LimitUser"}, {"type": "LimitSink",
        "fields": {"value": )" +
            std::to_string(i) + "}}";
  text += "]}]}";
  World world;
  Assets assets;
  const auto roots = SceneFile::readText(world, assets, text, "long.json");
  ASSERT_EQ(roots.size(), static_cast<std::size_t>(kSiblings + 1));
  std::string why;
  // Indexes count from zero among the siblings named "odd", which stand at 1, 3, 5 and so on.
  // Number 700 is therefore entry 2 * 700 + 1 = 1401, and that is its value.
  SceneObject* odd = ObjectPath::resolve("odd[700]", roots, why);
  ASSERT_NE(odd, nullptr) << why;
  EXPECT_EQ(odd->getComponent<LimitSink>()->value, 1401);
  const SceneObject& many = *roots.back();
  // Two components for each pair, 4000 in all. A separate sink for every LimitSink entry would
  // make 6000.
  ASSERT_EQ(many.componentCount(), static_cast<std::size_t>(2 * kPairs));
  std::vector<LimitSink*> sinks;
  many.getComponents(sinks);
  ASSERT_EQ(sinks.size(), static_cast<std::size_t>(kPairs));
  // The values also have to come out in file order, which shows that no entry filled another
  // pair's sink.
  for (int i = 0; i < kPairs; ++i)
    EXPECT_EQ(sinks[static_cast<std::size_t>(i)]->value, i);
  // Saving indexes shared names the same way.
  const std::string saved = SceneFile::write(roots, assets, "long.json");
  // A fresh world, so the objects found below come from the saved text alone.
  World again;
  const auto back = SceneFile::readText(again, assets, saved, "long.json");
  EXPECT_EQ(ObjectPath::resolve("odd[700]", back, why)->getComponent<LimitSink>()->value, 1401);
  EXPECT_EQ(SceneFile::write(back, assets, "long.json"), saved);
}

TEST(DataLimits, NumbersTooLargeForTheirTypeNameTheirPlace) {
  struct Case {
    const char* name;
    const char* fields;
    const char* field;
    const char* what;
  };
  // The way a number is written matters as well as its size: 3e9 is a whole number but counts as a
  // float, so an integer field refuses it before any range is considered. 18446744073709551615 is
  // the largest unsigned 64-bit value, so it can be held while reading and is refused for the
  // field's range.
  const Case cases[] = {
      {"3e9 into an int32", R"("i32": 3000000000)", "LimitUser.i32",
       "the integer 3000000000 is out of range [-2147483648, 2147483647]"},
      {"below an int32", R"("i32": -3000000000)", "LimitUser.i32", "out of range"},
      {"3e9 written as a float", R"("i32": 3e9)", "LimitUser.i32", "expected an integer"},
      {"a negative into an unsigned", R"("u32": -1)", "LimitUser.u32",
       "the integer -1 is out of range [0, 4294967295]"},
      {"beyond an unsigned 64-bit", R"("u32": 18446744073709551615)", "LimitUser.u32",
       "out of range [0, 4294967295]"},
      {"256 into a byte", R"("u8": 256)", "LimitUser.u8", "out of range [0, 255]"},
      {"1e300 into a float", R"("f": 1e300)", "LimitUser.f", "out of range for a float"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The component sits on a child, so the expected path "r/c" shows that the error names the
    // whole way down from the root.
    const DataError e = readScene(
        std::string(R"({"objects": [{"name": "r", "children": [{"name": "c", "components": [
          {"type": "LimitUser", "fields": {)") +
        c.fields + "}}]}]}]}");
    EXPECT_EQ(e.where().file, "scenes/hostile.json");
    EXPECT_EQ(e.where().object, "r/c");
    EXPECT_EQ(e.where().field, c.field);
    EXPECT_NE(e.reason().find(c.what), std::string::npos) << e.what();
  }
  // Beyond a double the number cannot be kept to be read later: refused where it stands.
  const struct {
    // The position is that of the number's first character: in "  {\"time\": 1e400}" that is
    // column 12. The last text also holds numbers that must pass: "1e400" inside a string, 1e308,
    // which fits a double, and 1e-400, which is too small rather than too large.
    const char* text;
    const char* error;
  } overflows[] = {
      {"{\"notes\": [{\"time\": 1},\n  {\"time\": 1e400}]}",
       "song.json:2:12: the number 1e400 is out of range"},
      {"[1, -1E+400]", "song.json:1:5: the number -1E+400 is out of range"},
      {"[\"1e400\", 1e308, 1e-400,\n\"x\", 9e999]",
       "song.json:2:6: the number 9e999 is out of range"},
  };
  for (const auto& o : overflows) {
    SCOPED_TRACE(o.text);
    try {
      DataDocument::parse(o.text, "song.json");
      ADD_FAILURE() << "expected a DataError";
    } catch (const DataError& e) {
      EXPECT_EQ(std::string(e.what()), o.error);
    }
  }
  // A 400-digit integer overflows the same way.
  try {
    // A one followed by 400 zeros, written without an exponent, is 10^400 and also beyond a
    // double.
    DataDocument::parse("[1" + std::string(400, '0') + "]", "song.json");
    ADD_FAILURE() << "expected a DataError";
  } catch (const DataError& e) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // that leaves out the remaining digits.
    EXPECT_EQ(std::string(e.what()).rfind("song.json:1:2: the number 1000", 0), 0u) << e.what();
  }
}

} // namespace
} // namespace kalimba
