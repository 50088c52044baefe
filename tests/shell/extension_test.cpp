/*
 * Checks the conversion of a list of std::any values to a typed vector. Order is kept, and a null
 * element becomes the target type's own null where it has one. Otherwise a null or an element of
 * another type throws an error that names its index and both types.
 */
#include <any>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/invalid_cast_error.h"
#include "shell/extension.h"

namespace kalimba {
namespace {

TEST(ExtensionToList, KeepsOrderAndTurnsNullsIntoNulls) {
  EXPECT_EQ(Extension::ToList<int>({3, 1, 2}), (std::vector<int>{3, 1, 2}));
  EXPECT_TRUE(Extension::ToList<std::string>({}).empty());

  const auto shared = std::make_shared<int>(5);
  // An empty any and an any holding nullptr both count as null.
  const auto pointers = Extension::ToList<std::shared_ptr<int>>({shared, std::any(), nullptr});
  ASSERT_EQ(pointers.size(), 3u);
  EXPECT_EQ(pointers[0], shared);
  EXPECT_EQ(pointers[1], nullptr);
  EXPECT_EQ(pointers[2], nullptr);

  // The 7 is stored as a plain int, so for an optional target it is the type inside the optional
  // that has to match.
  EXPECT_EQ(Extension::ToList<std::optional<int>>({7, std::any()}),
            (std::vector<std::optional<int>>{7, std::nullopt}));
}

TEST(ExtensionToList, AnElementOfAnotherTypeOrANullThatCannotBeIsAnInvalidCast) {
  // Exact types only: a long is not an int, nor a C string a string.
  try {
    (void)Extension::ToList<int>({1, 2L});
    FAIL() << "no error";
  } catch (const InvalidCastError& e) {
    EXPECT_STREQ(e.what(), "Cannot cast element 1 of the list from long to int");
  }
  EXPECT_THROW((void)Extension::ToList<std::string>({std::string("a"), "b"}), InvalidCastError);
  try {
    (void)Extension::ToList<std::string>({std::any()});
    FAIL() << "no error";
  } catch (const InvalidCastError& e) {
    // Only the start of the message is compared, because the full name of std::string differs
    // between standard libraries. rfind from position 0 looks at the beginning alone.
    EXPECT_EQ(
        std::string(e.what()).rfind("Cannot cast element 0 of the list from null to std::", 0), 0u)
        << e.what();
  }
}

} // namespace
} // namespace kalimba
