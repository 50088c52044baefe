/*
 * Checks the two ways a document becomes text: dumpOutput() replaces a byte that is not UTF-8 so
 * that other programs can read the result, while dump() throws a DataError for the same string.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/data/data_context.h"
#include "platform/data/data_document.h"

namespace kalimba {
namespace {

TEST(DataOutput, TextForOtherProgramsIsEscapedAndReadsBackAsWritten) {
  struct Case {
    std::string written;
    std::string readBack;
  } cases[] = {
      {"tab\tbell\x07quote\"slash\\", "tab\tbell\x07quote\"slash\\"},
      {std::string("nul\0end", 7), std::string("nul\0end", 7)},
      {"caf\xc3\xa9", "caf\xc3\xa9"},
      {"bad\xff", "bad\xef\xbf\xbd"}, // not UTF-8: U+FFFD
  };
  for (const Case& c : cases) {
    DataDocument doc;
    WriteContext out("<output>");
    doc.root(out).member("name").setString(c.written);
    const std::string text = doc.dumpOutput();
    // The cast matters where char is signed: 0xc3 would be negative there and count as below 0x20.
    // Newlines are let through because they may stand between values.
    for (char ch : text)
      EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 && ch != '\n')
          << "raw control in " << text;
    ReadContext in("<output>");
    const DataDocument back = DataDocument::parse(text, "<output>");
    EXPECT_EQ(back.root(in).member("name").asString(), c.readBack) << text;
  }
  // An editor file is never saved with text that would read back as other text.
  DataDocument doc;
  WriteContext out("scene.json");
  doc.root(out).member("name").setString("bad\xff");
  EXPECT_THROW(doc.dump(), DataError);
}

} // namespace
} // namespace kalimba
