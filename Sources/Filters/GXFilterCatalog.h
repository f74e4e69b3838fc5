#pragma once

// Registers every filter class of the application with the imaging engine,
// once per process: callers create filters by name (the post-effect list, the
// layer export, the styles), so registration must come first. Start-up calls
// it; so may anything that creates a filter by name before start-up ran.
namespace GXFilterCatalog {

void registerAll();

} // namespace GXFilterCatalog
