#pragma once

#include "framework/util/ViewMakers.h"

// The window ui/ opens for a library, a table of ViewMakers: "Scan for Audio" on the library's folders
// (selectLibraryPaths). It owns itself; a headless host opens nothing.
namespace LibraryViews
{
struct PathsWindow
{
    using Signature = void();
};
} // namespace LibraryViews
