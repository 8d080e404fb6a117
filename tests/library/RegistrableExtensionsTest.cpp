/*
 * Pins three rules of the extension lists that registration uses: a category gives its built-in
 * extensions only under its exact name, membership lowers the file's extension but not the list's,
 * and blank pieces between commas neither add nor remove anything.
 */
#include "library/jobs/RegistrableExtensions.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Opt = std::optional<std::string>;
const std::vector<std::string> kVideo = {"avi", "wmv", "mpg", "rm",  "rmvb", "flv", "asf", "mpeg", "mkv",
                                         "swf", "ogm", "mp4", "mov", "avs",  "divx", "3gp", "3g2", "m4v"};

TEST(RegistrableExtensions, BuiltInListsByExactCategoryName)
{
    EXPECT_EQ(GetMediaTypeExtensions("音楽ファイル"), "mp3,m4a,aac");
    EXPECT_EQ(GetMediaTypeExtensions("画像ファイル"), "jpg,png,bmp");
    EXPECT_EQ(GetMediaTypeExtensions("書庫ファイル"), "zip");
    EXPECT_EQ(GetMediaTypeExtensions(" 書庫ファイル"), "");
    EXPECT_EQ(GetMediaTypeExtensions(""), "");
}

TEST(RegistrableExtensions, MembershipLowersTheFileExtensionOnly)
{
    const std::vector<std::string> list = {"avi", "m2ts"};
    EXPECT_TRUE(IsRegistrableExtension(list, "AVI"));
    EXPECT_TRUE(IsRegistrableExtension(list, "m2ts"));
    EXPECT_FALSE(IsRegistrableExtension(list, ""));
    EXPECT_FALSE(IsRegistrableExtension(list, "av"));
    // The entry is compared as written: "avi" stays "avi" and differs from "AVI", so a list has to
    // hold lower-case entries to match.
    EXPECT_FALSE(IsRegistrableExtension({"AVI"}, "avi"));
}

TEST(RegistrableExtensions, AnEmptyDeletePieceRemovesNothing)
{
    EXPECT_EQ(BuildExtensionList(Opt("書庫ファイル"), Opt(",, ,"), Opt(" , ,")), std::vector<std::string>{"zip"});
}

}  // namespace
