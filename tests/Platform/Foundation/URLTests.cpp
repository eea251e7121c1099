/*
 * Checks how file URLs split and rebuild their paths, with a table of awkward names and then a few
 * chained edits.
 */
#include "URL.h"

#include <gtest/gtest.h>

TEST(URL, PathComponentsAndExtensions) {
    struct Case {
        const char* path;
        const char* lastComponent;
        const char* extension;
        const char* withoutExtension;
    };
    // Only the last dot starts an extension, and neither a leading nor a trailing dot does. A
    // closing slash is left out of the last component, yet stays in the path when there is no
    // extension to delete.
    const Case cases[] = {
        {"/a/b/Bass.wav", "Bass.wav", "wav", "/a/b/Bass"},
        {"/a/b/Deep Bass.subhowl.json", "Deep Bass.subhowl.json", "json", "/a/b/Deep Bass.subhowl"},
        {"/a/b/folder/", "folder", "", "/a/b/folder/"},
        {"/a/.hidden", ".hidden", "", "/a/.hidden"},
        {"/a/name.", "name.", "", "/a/name."},
        {"relative", "relative", "", "relative"},
        {"/", "/", "", "/"},
    };
    for (const auto& c : cases) {
        const URL url = URL::fileURLWithPath(c.path);
        EXPECT_EQ(url.lastPathComponent(), c.lastComponent) << c.path;
        EXPECT_EQ(url.pathExtension(), c.extension) << c.path;
        EXPECT_EQ(url.deletingPathExtension().path(), c.withoutExtension) << c.path;
    }
    const URL folder = URL::fileURLWithPath("/tmp/x");
    EXPECT_EQ(folder.appendingPathComponent("take").appendingPathExtension("caf").path(), "/tmp/x/take.caf");
    // Removing the last component leaves no trailing slash, so the result equals the folder it
    // started from.
    EXPECT_EQ(folder.appendingPathComponent("take.caf").deletingLastPathComponent(), folder);
    EXPECT_EQ(folder.absoluteString(), "file:///tmp/x");
}
