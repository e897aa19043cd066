#pragma once

// Every line the program writes to the console, in the order a run meets them.

#include <string_view>

#include "zarvo_version.h"

namespace zarvo::messages {

// The banner: an empty line, the title, the notice, an empty line.
inline constexpr std::string_view kTitle = "ZARVO configurationfile converter. Ver:2.00";
inline constexpr std::string_view kNotice =
    "Brings Zarvo.Cfg in this directory to the layout of ZARVO 2.00.";

// The version check.
inline constexpr std::string_view kChecking = "- Checking version of the configuration file.";
inline constexpr std::string_view kAlreadyCurrent =
    "The configuration file is already ok to use in ZARVO 2.00";
inline constexpr std::string_view kUnknownVersion =
    "Unknown version, or version before 1.02. Can't convert!";

// The creation dialogue, and a file that is there but cannot be used.
inline constexpr std::string_view kCantFind = "ERROR: Can't find the configuration file.";
inline constexpr std::string_view kCreateQuestion = "Create an empty configuration file? [Y/N]";
inline constexpr std::string_view kCantRead = "ERROR: Can't read the configuration file.";
inline constexpr std::string_view kCantWrite = "ERROR: Can't write the configuration file.";

// The readers, followed by the version text; the 1.02 reader's version is fixed.
inline constexpr std::string_view kReadingOld = "- Reading old configuration file. Version: ";
inline constexpr std::string_view kReading102 = "- Reading old configuration file. Version: 1.02";

// The saver.
inline constexpr std::string_view kSaving = "- Saving new configuration file.";
inline constexpr std::string_view kDone = "Done....";

// The run-time error report, on standard error: this, then "NNN at XXXX:XXXX.".
inline constexpr std::string_view kRuntimeError = "Runtime error ";

// The command line. Usage and version go to standard output, its errors to standard error.
inline constexpr std::string_view kVersion = "zarvo-convert " ZARVO_VERSION;
inline constexpr std::string_view kUsageLine =
    "usage: zarvo-convert [-h | --help | --version] [directory]";
inline constexpr std::string_view kUsageText =
    "usage: zarvo-convert [-h | --help | --version] [directory]\n"
    "\n"
    "Converts the board configuration file Zarvo.Cfg in the directory (the current\n"
    "one by default) from the 1.02, 2.00.0x or 2.00.04 layout to the 2.00 layout,\n"
    "or offers to create a fresh one when there is none.\n"
    "\n"
    "  -h, --help   show this text and exit\n"
    "  --version    show the version and exit";
inline constexpr std::string_view kCannotEnter = "zarvo-convert: cannot enter ";

}  // namespace zarvo::messages
