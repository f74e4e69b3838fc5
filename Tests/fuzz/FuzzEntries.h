#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// The readers of outside input, each as one function over raw bytes. The
// libFuzzer targets call them, and the regular tests run the seed corpora
// and every input that once crashed a reader through the same functions.
//
// The readers are kept in three files by the library they need, so that a
// fuzzer links no more than its reader uses: FuzzEntriesFoundation.cpp (the
// platform's foundation), FuzzEntries.cpp (the application core) and
// FuzzEntriesUI.cpp (the window's classes).
//
// Adding a reader: write its function in the file of the library it needs,
// add a row to that file's table, and seed Tests/fuzz/corpus/<name>/ with a
// few small valid files. The build makes a fuzzer named fuzz_<name> for
// every row.
namespace FuzzEntries {

struct Entry
{
    std::string_view name;
    void (*run)(const uint8_t* data, size_t size);
};

const std::vector<Entry>& foundationEntries();
const std::vector<Entry>& coreEntries();
const std::vector<Entry>& windowEntries();

// Every table (FuzzEntryTables.cpp, which links all three files).
const std::vector<Entry>& all();
const Entry* find(std::string_view name);

// Once per process: silences the readers' warnings so fuzzing is not slowed
// by logging.
void setUpFoundation();
// Once per process: the above, and registers what the readers need (archive
// coders, image kinds). Without `withEngine` a 3D engine that did not start
// stands in for the real one, so that no reader ever starts a GL driver; with
// it the real engine starts on first use (on an X server: xvfb-run), for the
// entries that draw.
void setUp(bool withEngine = false);

// Whether the entry draws with the 3D engine; its fuzzer runs on an X
// server and starts the real one.
inline bool drawsWithEngine(std::string_view name)
{
    return name == "style3d_render";
}

} // namespace FuzzEntries
