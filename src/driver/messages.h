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

// Lines on standard error start with this. A line about a file goes on with its path,
// escaped, and ": " (a place in it with PATH:LINE: ), as compilers write it; a name or a
// token inside the words is quoted (see diagnostic_text.h). "PATH: REASON" follows where
// a line gives the reason of the stdout line before it (kCantRead, kCantWrite).
inline constexpr std::string_view kPrefix = "zarvo-convert: ";
inline constexpr std::string_view kPathEnd = ": ";
// Followed by the folder, quoted ('.' when the command line named none), ": " and the
// system's reason.
inline constexpr std::string_view kCannotList = "zarvo-convert: cannot list ";
inline constexpr std::string_view kMovedWhileOpened = "the file was moved while it was opened";
inline constexpr std::string_view kNotARegularFile = "not a regular file";
inline constexpr std::string_view kChangedWhileRead = "the file changed while it was read";
inline constexpr std::string_view kChangedMeanwhile = "the file changed during the conversion";
inline constexpr std::string_view kAppearedMeanwhile =
    "a file of that name appeared while the question waited";
// Around the owner's name, quoted: "its owner, 'board' (user 1001), cannot be kept ...".
inline constexpr std::string_view kOwnerNotKept = "its owner, ";
inline constexpr std::string_view kOwnerNotKeptEnd =
    ", cannot be kept; run the program as that user or as root";
// After the file's path, when the new file had to drop the old group.
inline constexpr std::string_view kGroupNotKept =
    "its group could not be kept; the new file has no group permissions";
// After the file's path: kAttributeNotKept, the attribute's name (quoted),
// kAttributeNotKeptEnd and the system's reason.
inline constexpr std::string_view kAttributeNotKept = "its extended attribute ";
inline constexpr std::string_view kAttributeNotKeptEnd = " could not be kept: ";
// After the file's path when the new file could not get the old one's label, followed by
// the system's reason: a file with another label may be readable where the old one was
// not.
inline constexpr std::string_view kLabelNotKept =
    "its SELinux label could not be kept, so nothing was replaced: ";

// A dry run, on standard output: in place of the saver's lines, and of the question.
inline constexpr std::string_view kNothingWritten = "- Dry run: nothing was written.";
inline constexpr std::string_view kWouldOfferFreshFile =
    "- Dry run: a run would offer to create a fresh file.";

// Notes on standard error after a save (or a dry run): what was (or would be) written
// differently from the old file. Each is kPrefix, the file's path, kPathEnd, then
// kUnixLineEnds, or kArea, the area's number and kNameComma.
inline constexpr std::string_view kUnixLineEnds =
    "had Unix line ends (LF); it was written with CR LF";
inline constexpr std::string_view kUnixLineEndsDry =
    "has Unix line ends (LF); it would be written with CR LF";
inline constexpr std::string_view kArea = "area ";
inline constexpr std::string_view kNameComma =
    ": each comma in its name was written as a semicolon";
inline constexpr std::string_view kNameCommaDry =
    ": each comma in its name would be written as a semicolon";
// Followed by how many notes were left out and kMoreNotesEnd.
inline constexpr std::string_view kMoreNotes = "zarvo-convert: and ";
inline constexpr std::string_view kMoreNotesEnd = " more notes";

// The loss list, on standard error with -v and in every dry run: what the 2.00 layout will
// not keep as it stands. Each line is kLossLead, the file's path, escaped, kLossAtLine,
// the line's number, kLossAfterLine, then one of the texts below.
inline constexpr std::string_view kLossLead = "zarvo-convert: ";
inline constexpr std::string_view kLossAtLine = ":";
inline constexpr std::string_view kLossAfterLine = ": ";
// A text longer than its field: the field, kTextIs, its length, kTextKept, the field's
// capacity, then kTextKeptEnd (kSettingReadEnd for the 1.02 setting's line).
inline constexpr std::string_view kFieldSysop = "the operator's name";
inline constexpr std::string_view kFieldBbs = "the board's name";
inline constexpr std::string_view kFieldAddress = "the address";
inline constexpr std::string_view kFieldSecondAddress = "the second address";
inline constexpr std::string_view kFieldZoneAndAddress = "the address, as zone:address,";
inline constexpr std::string_view kFieldAreaName = "the area's name";
inline constexpr std::string_view kFieldAreaPath = "the area's path";
inline constexpr std::string_view kFieldSettingLine = "the numeric setting's line";
inline constexpr std::string_view kTextIs = " is ";
inline constexpr std::string_view kTextKept = " characters long; the first ";
inline constexpr std::string_view kTextKeptEnd = " are kept";
inline constexpr std::string_view kSettingReadEnd = " are read";
// A number cut to the bits its field holds: the number, its value, kNumberKeptAs and the
// value kept.
inline constexpr std::string_view kNumberSetting = "the numeric setting ";
inline constexpr std::string_view kNumberKind = "the area's kind ";
inline constexpr std::string_view kNumberKeptAs = " is kept as ";
// A slot number that names a slot only after the cut to 16 bits: kSlotNumber, its value,
// kSlotNames and the slot.
inline constexpr std::string_view kSlotNumber = "the area number ";
inline constexpr std::string_view kSlotNames = " names area ";
// An area given again: kAreaAgain, its number, kAreaAgainEnd and the earlier line's number.
inline constexpr std::string_view kAreaAgain = "area ";
inline constexpr std::string_view kAreaAgainEnd = " is given again and replaces line ";
// A line or group that names no slot: kSlotNumber, its value, then one of these.
inline constexpr std::string_view kNoSlotLine = " names no area (0 to 255); the line is dropped";
inline constexpr std::string_view kNoSlotGroup =
    " names no area (0 to 255); its group of four lines is dropped";
// The area lines after the line of area 255, at the first of them: kNotRead, their count.
inline constexpr std::string_view kNotRead =
    "the area lines after the line of area 255 are not read; from here on, in all: ";

// On standard error when the fresh file cannot be removed on the way out: this, then the
// file's path, quoted, ": " and the reason. The signal handlers write it, so it is set at
// the start.
inline constexpr std::string_view kCannotRemoveUnfinished =
    "zarvo-convert: could not remove the unfinished file ";

// The command line. Help and version go to standard output, its errors to standard error:
// one line naming what was wrong, quoted, then kTryHelp.
//
// --version as GNU programs give it: scripts read the first line, help2man the rest.
inline constexpr std::string_view kVersion =
    "zarvo-convert " ZARVO_VERSION "\n"
    "Copyright (C) 2026 the zarvo-convert developers.\n"
    "License MIT (Expat): <https://spdx.org/licenses/MIT.html>.\n"
    "There is NO WARRANTY, to the extent permitted by law.";
// The first line is the synopsis that help2man takes for the manual page.
inline constexpr std::string_view kUsageText =
    "Usage: zarvo-convert [OPTION]... [DIRECTORY]\n"
    "\n"
    "Converts the board configuration file Zarvo.Cfg in DIRECTORY (the current\n"
    "directory by default) from the 1.02, 2.00.0x or 2.00.04 layout to the 2.00\n"
    "layout, or offers to create a fresh one when there is none.\n"
    "\n"
    "  -n, --dry-run   go through the conversion, but write nothing\n"
    "  -b, --backup    keep the old file beside the new one, as Zarvo.Cfg.bak\n"
    "  -v, --verbose   list what the 2.00 layout does not keep as it stands\n"
    "  -h, --help      show this text and exit\n"
    "      --version   show the version and exit\n"
    "  --              end the options: what follows is DIRECTORY";
inline constexpr std::string_view kUnknownOption = "zarvo-convert: unknown option ";
// "zarvo-convert: option '--ver' is ambiguous", "... '--help' takes no argument".
inline constexpr std::string_view kOptionLead = "zarvo-convert: option ";
inline constexpr std::string_view kIsAmbiguous = " is ambiguous";
inline constexpr std::string_view kTakesNoArgument = " takes no argument";
inline constexpr std::string_view kSecondDirectory = "zarvo-convert: more than one directory: ";
inline constexpr std::string_view kTryHelp = "Try 'zarvo-convert --help' for more information.";
// Followed by the directory, quoted, ": " and the system's reason.
inline constexpr std::string_view kCannotEnter = "zarvo-convert: cannot enter ";

}  // namespace zarvo::messages
