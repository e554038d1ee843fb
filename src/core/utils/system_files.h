#pragma once

#include <QString>

/// Files the program takes from the system it runs on, which live in different places per system:
/// system_files_posix.cpp (Debian's packages) and system_files_windows.cpp (beside the program).
namespace SystemFiles {

/// The Material Icons font.
QString iconFont();
/// The list of the font's icon names and code points (a stylesheet of `"name": hex,` lines).
QString iconNames();

} // namespace SystemFiles
