#pragma once

// Every line the program writes to the console, each whole, in the order a run meets
// them. A line on standard error is written with "zarvo-convert: " (kLead) before it, by
// DiagnosticLine (textio/message_text.h), which also fills its placeholders: a word in
// braces, such as {path}, stands for the value the caller gives under that name. A
// file's path that leads the words ({path}, {path}:{line}: as compilers write it) comes
// escaped, a name or token inside them quoted (see textio/diagnostic_text.h); {reason} is
// the system's reason.
//
// This header includes nothing of the project, so every folder may include it. The
// version comes from the build as ZARVO_VERSION, defined once in CMakeLists.txt.

#include <string_view>

#ifndef ZARVO_VERSION
#error "ZARVO_VERSION is defined by the build (CMakeLists.txt)"
#endif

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
// On standard error beside it, so that a board left as it is shows among many (not with
// --check, whose line says it). {version} is the first line, quoted.
inline constexpr std::string_view kLeftAsItIs =
    "{path}: its version {version} is not one this program converts; the file is left as it is";

// The creation dialogue, and a file that is there but cannot be used.
inline constexpr std::string_view kCantFind = "ERROR: Can't find the configuration file.";
inline constexpr std::string_view kCreateQuestion = "Create an empty configuration file? [Y/N]";
inline constexpr std::string_view kCantRead = "ERROR: Can't read the configuration file.";
inline constexpr std::string_view kCantWrite = "ERROR: Can't write the configuration file.";

// Before a reader reads, with the version text as the file gives it.
inline constexpr std::string_view kReadingOld =
    "- Reading old configuration file. Version: {version}";

// The saver.
inline constexpr std::string_view kSaving = "- Saving new configuration file.";
inline constexpr std::string_view kDone = "Done....";

// Every line on standard error but the GNU "Try ..." line starts with this.
inline constexpr std::string_view kLead = "zarvo-convert: ";

// Why the stdout line before it (kCantRead, kCantWrite) could not be done. {path} is the
// configuration file's, or its backup's for a backup that could not be made.
inline constexpr std::string_view kSystemReason = "{path}: {reason}";
// The folder is quoted, '.' when the command line named none.
inline constexpr std::string_view kCannotList = "cannot list {folder}: {reason}";
inline constexpr std::string_view kMovedWhileOpened =
    "{path}: the file was moved while it was opened";
inline constexpr std::string_view kNotARegularFile = "{path}: not a regular file";
inline constexpr std::string_view kChangedWhileRead = "{path}: the file changed while it was read";
inline constexpr std::string_view kChangedMeanwhile =
    "{path}: the file changed during the conversion";
inline constexpr std::string_view kAppearedMeanwhile =
    "{path}: a file of that name appeared while the question waited";
// Another run that may write holds the board: nothing was done, and no stdout line says
// more than the banner.
inline constexpr std::string_view kBoardTaken =
    "{path}: another run is converting this board; try again when it has ended";
// {owner} is kOwnerNamed, or kOwnerUnnamed for a user the system has no name for.
inline constexpr std::string_view kOwnerNotKept =
    "{path}: its owner, {owner}, cannot be kept; run the program as that user or as root";
inline constexpr std::string_view kOwnerNamed = "{name} (user {number})";
inline constexpr std::string_view kOwnerUnnamed = "user {number}";
// A file mounted over the name (a bind mount) cannot be renamed over: {reason} is EBUSY's.
inline constexpr std::string_view kMountPoint =
    "{path}: {reason}: a file is mounted there, which no rename can replace; "
    "-o FILE writes the new file elsewhere";
// A file with another label may be readable where the old one was not.
inline constexpr std::string_view kLabelNotKept =
    "{path}: its SELinux label could not be kept, so nothing was replaced: {reason}";

// Warnings after a save of what the new file (or the backup, by its {path}) could not
// keep of the old file's access.
inline constexpr std::string_view kGroupNotKept =
    "{path}: its group could not be kept; the new file has no group permissions";
// With -o, where the new file is the operator's own and gets only the old file's bits.
inline constexpr std::string_view kGroupBitsNotGiven =
    "{path}: has no group permissions: the old file's were for another group, or for the "
    "users its access list names";
inline constexpr std::string_view kAttributeNotKept =
    "{path}: its extended attribute {name} could not be kept: {reason}";

// A dry run, on standard output: in place of the saver's lines, and of the question.
inline constexpr std::string_view kNothingWritten = "- Dry run: nothing was written.";
inline constexpr std::string_view kWouldOfferFreshFile =
    "- Dry run: a run would offer to create a fresh file.";

// --check, on standard output: one line for each directory, in place of its transcript.
// {path} is the configuration file's, escaped; {directory} the directory's as given, or
// '.', escaped. The system's reason, where there is one, is on standard error before it.
//
// Status 0: nothing to do.
inline constexpr std::string_view kCheckCurrent = "{path}: already in the 2.00 layout";
// Status 1: a run would write a file.
inline constexpr std::string_view kCheckWouldConvert = "{path}: version {version}, would be converted";
inline constexpr std::string_view kCheckUnixLineEnds =
    "{path}: in the 2.00 layout with Unix line ends (LF), would be rewritten with CR LF";
inline constexpr std::string_view kCheckNoFile =
    "{directory}: no configuration file, a run would offer to create one";
// Status 2: a run could not convert the file, or not look at it. {version} is quoted.
inline constexpr std::string_view kCheckUnknownVersion =
    "{path}: unknown version {version}, or a version before 1.02; a run could not convert it";
inline constexpr std::string_view kCheckMalformedNumber =
    "{path}:{line}: {token} is not a number; a run could not convert it";
inline constexpr std::string_view kCheckUnreadable =
    "{path}: cannot be read; a run could not convert it";
inline constexpr std::string_view kCheckNotARegularFile =
    "{path}: not a regular file; a run could not convert it";
inline constexpr std::string_view kCheckChanged =
    "{path}: changed while it was looked at; a run could not convert it";
inline constexpr std::string_view kCheckSaveRefused =
    "{path}: version {version}, but a run could not save the new file";
inline constexpr std::string_view kCheckFreshRefused =
    "{directory}: no configuration file, and a run could not save a new one";
inline constexpr std::string_view kCheckCannotList = "{directory}: the directory cannot be listed";
inline constexpr std::string_view kCheckCannotEnter = "{directory}: the directory cannot be entered";

// Notes on standard error after a save (or a dry run): what was (or would be) written
// differently from the old file.
inline constexpr std::string_view kUnixLineEnds =
    "{path}: had Unix line ends (LF); it was written with CR LF";
// With -o, where the configuration file is only read.
inline constexpr std::string_view kUnixLineEndsElsewhere =
    "{path}: has Unix line ends (LF); the new file was written with CR LF";
inline constexpr std::string_view kUnixLineEndsDry =
    "{path}: has Unix line ends (LF); it would be written with CR LF";
inline constexpr std::string_view kNameComma =
    "{path}: area {area}: each comma in its name was written as a semicolon";
inline constexpr std::string_view kNameCommaDry =
    "{path}: area {area}: each comma in its name would be written as a semicolon";
// After the notes shown, how many were left out.
inline constexpr std::string_view kMoreNotes = "and {count} more notes";

// The loss list, on standard error with -v and in every dry run: what the 2.00 layout will
// not keep as it stands, each at the line it is on.
//
// A text longer than its field; kSettingLineRead for the 1.02 setting's line.
inline constexpr std::string_view kTextKept =
    "{path}:{line}: {field} is {length} characters long; the first {capacity} are kept";
inline constexpr std::string_view kSettingLineRead =
    "{path}:{line}: {field} is {length} characters long; the first {capacity} are read";
inline constexpr std::string_view kFieldSysop = "the operator's name";
inline constexpr std::string_view kFieldBbs = "the board's name";
inline constexpr std::string_view kFieldAddress = "the address";
inline constexpr std::string_view kFieldSecondAddress = "the second address";
inline constexpr std::string_view kFieldZoneAndAddress = "the address, as zone:address,";
inline constexpr std::string_view kFieldAreaName = "the area's name";
inline constexpr std::string_view kFieldAreaPath = "the area's path";
inline constexpr std::string_view kFieldSettingLine = "the numeric setting's line";
// A number cut to the bits its field holds: {number} is one of the two names below.
inline constexpr std::string_view kNumberKeptAs =
    "{path}:{line}: {number} {value} is kept as {kept}";
inline constexpr std::string_view kNumberSetting = "the numeric setting";
inline constexpr std::string_view kNumberKind = "the area's kind";
// A slot number that names a slot only after the cut to 16 bits.
inline constexpr std::string_view kSlotNames =
    "{path}:{line}: the area number {value} names area {area}";
// A line or group that names no slot.
inline constexpr std::string_view kNoSlotLine =
    "{path}:{line}: the area number {value} names no area (0 to 255); the line is dropped";
inline constexpr std::string_view kNoSlotGroup =
    "{path}:{line}: the area number {value} names no area (0 to 255); its group of four lines "
    "is dropped";
inline constexpr std::string_view kAreaAgain =
    "{path}:{line}: area {area} is given again and replaces line {earlier}";
// The area lines after the line of area 255, at the first of them.
inline constexpr std::string_view kNotRead =
    "{path}:{line}: the area lines after the line of area 255 are not read; from here on, in "
    "all: {count}";

// The run-time error report, which ends the run: "Runtime error NNN at XXXX:XXXX.", the
// code in decimal and the site in hex, then one line in plain words: what failed, the
// system's reason (none for a malformed number, whose words say it all) and {outcome},
// what became of the configuration file. {file} is the file the failed operation was on,
// {config} the configuration file, both quoted.
inline constexpr std::string_view kRuntimeError = "Runtime error {code} at {unit}:{operation}.";
inline constexpr std::string_view kCouldNotRead = "could not read {file}: {reason}; {outcome}";
inline constexpr std::string_view kMalformedNumber =
    "{path}:{line}: {token} is not a number; {outcome}";
inline constexpr std::string_view kCouldNotClose = "could not close {file}: {reason}; {outcome}";
inline constexpr std::string_view kCouldNotWrite = "could not write {file}: {reason}; {outcome}";
inline constexpr std::string_view kCouldNotSync =
    "could not sync {file} to the disk: {reason}; {outcome}";
inline constexpr std::string_view kCouldNotGiveOwner =
    "could not give the old file's owner to {file}: {reason}; {outcome}";
inline constexpr std::string_view kCouldNotGiveMode =
    "could not give the old file's permissions to {file}: {reason}; {outcome}";
inline constexpr std::string_view kCouldNotGiveAcl =
    "could not give the old file's access list to {file}: {reason}; {outcome}";
inline constexpr std::string_view kCouldNotGiveAttributes =
    "could not give the old file's extended attributes to {file}: {reason}; {outcome}";
inline constexpr std::string_view kCouldNotRename =
    "could not rename {file} to {config}: {reason}; {outcome}";
inline constexpr std::string_view kCouldNotSyncFolder =
    "could not sync the folder that holds {file}: {reason}; {outcome}";
// -o -, where standard output carries the new file.
inline constexpr std::string_view kCouldNotWriteOutput =
    "could not write the new file to standard output: {reason}; {outcome}";
inline constexpr std::string_view kCouldNotWriteTranscript =
    "could not write the transcript to standard output: {reason}; {outcome}";
inline constexpr std::string_view kCouldNotReadAnswer =
    "could not read the answer from standard input: {reason}; {outcome}";
// The reason of a write that hit a full disk, a quota or the file-size limit.
inline constexpr std::string_view kDiskIsFull = "the disk is full";
// The outcome.
inline constexpr std::string_view kIsUnchanged = "{config} is unchanged";
inline constexpr std::string_view kWasNotCreated = "{config} was not created";
inline constexpr std::string_view kNewFileInPlace = "the new {config} is in place";
inline constexpr std::string_view kNothingChanged = "no configuration file was changed";
// After several directories' runs, which end at the first that standard output fails:
// {directories} are those whose new file is in place, each quoted, joined by ", ".
inline constexpr std::string_view kNewFileInPlaceIn =
    "the new configuration file in {directories} is in place";
inline constexpr std::string_view kNewFilesInPlaceIn =
    "the new configuration files in {directories} are in place";
// Out of memory, where the file's name is not known.
inline constexpr std::string_view kOutOfMemory =
    "the program ran out of memory; no configuration file was changed";
inline constexpr std::string_view kOutOfMemoryReplaced =
    "the program ran out of memory; the new configuration file is in place";
// Out of memory in one of several directories, {directory}, quoted: {outcome} as after a
// standard output that failed, then the directories after it, which were not looked at,
// each quoted, joined by ", ".
inline constexpr std::string_view kOutOfMemoryIn =
    "the program ran out of memory in {directory}; {outcome}; not looked at: {directories}";
inline constexpr std::string_view kOutOfMemoryInLast =
    "the program ran out of memory in {directory}; {outcome}";

// When the fresh file cannot be removed on the way out: kLead, this, the file's path,
// quoted, ": " and the reason. The signal handlers write it, and a handler may not
// allocate, so they put those pieces together in place instead of filling a pattern.
inline constexpr std::string_view kCannotRemoveUnfinished = "could not remove the unfinished file ";
// When the older backup that a successful run swapped out cannot be removed: {path} is
// its temporary name, quoted. The run is done; the older backup stays under that name.
inline constexpr std::string_view kCannotRemoveOlderBackup =
    "could not remove the older backup {path}: {reason}";

// The command line. Help and version go to standard output, its errors to standard error:
// one line naming what was wrong ({name}, quoted), then kTryHelp.
//
// --version as GNU programs give it: scripts read the first line, help2man the rest.
inline constexpr std::string_view kVersion =
    "zarvo-convert " ZARVO_VERSION "\n"
    "Copyright (C) 2026 the zarvo-convert developers.\n"
    "License MIT (Expat): <https://spdx.org/licenses/MIT.html>.\n"
    "There is NO WARRANTY, to the extent permitted by law.";
// The first line is the synopsis that help2man takes for the manual page. {layouts} is
// the layouts read, oldest first, as kLayoutListed joins them: "1.02, 2.00.0x or
// 2.00.04", which keeps the line within 80 columns.
inline constexpr std::string_view kUsageText =
    "Usage: zarvo-convert [OPTION]... [DIRECTORY]...\n"
    "\n"
    "Converts the board configuration file Zarvo.Cfg in each DIRECTORY (the current\n"
    "directory by default) from the {layouts} layout to the 2.00\n"
    "layout, or offers to create a fresh one when there is none.\n"
    "\n"
    "  -n, --dry-run       go through the conversion, but write nothing\n"
    "  -b, --backup        keep the old file beside the new one, as Zarvo.Cfg.bak\n"
    "  -o, --output=FILE   write the new file to FILE (- for standard output) and\n"
    "                      leave Zarvo.Cfg as it is; FILE must not exist\n"
    "      --check         say in one line what a run would do, and write nothing;\n"
    "                      the status is 0 (nothing to do), 1 (a run would write)\n"
    "                      or 2 (a run could not convert the file)\n"
    "  -v, --verbose       list what the 2.00 layout does not keep as it stands\n"
    "  -h, --help          show this text and exit\n"
    "      --version       show the version and exit\n"
    "  --                  end the options: what follows is a DIRECTORY";
// A layout's name after the first ({name}), and the last one's.
inline constexpr std::string_view kLayoutListed = ", {name}";
inline constexpr std::string_view kLastLayoutListed = " or {name}";
inline constexpr std::string_view kUnknownOption = "unknown option {name}";
inline constexpr std::string_view kIsAmbiguous = "option {name} is ambiguous";
inline constexpr std::string_view kTakesNoArgument = "option {name} takes no argument";
inline constexpr std::string_view kNeedsArgument = "option {name} needs an argument";
// Two options that ask for different things, each as it was typed without its argument
// ("-o", "--output", "--out"; "-n" for the n of the cluster "-no").
inline constexpr std::string_view kCannotCombine =
    "options {first} and {second} cannot be used together";
// --output ({option}, as typed) writes one file, so it takes one directory; {name} is the
// second.
inline constexpr std::string_view kOutputSecondDirectory =
    "option {option} takes one directory: more than one given: {name}";
inline constexpr std::string_view kTryHelp = "Try 'zarvo-convert --help' for more information.";
// The directory the command line names, quoted.
inline constexpr std::string_view kCannotEnter = "cannot enter {directory}: {reason}";

// Several directories: on standard output, each one's lines come after this header, which
// names the directory as the command line gives it, escaped.
inline constexpr std::string_view kDirectoryHeader = "==> {directory} <==";
// Standard output is the configuration file ({file}, quoted) of a directory asked for:
// the run would write into the file it reads, so nothing is done.
inline constexpr std::string_view kOutputIsTheFile =
    "standard output is {file} itself; nothing was read or written";

// After several directories, on standard output after the last one's empty line, in a
// run and a dry run: {count} directories, then {counts}, the counts below that are not 0,
// in this order, joined by ", ". A list's {names} are its first ten directories, each
// quoted, and kMoreNames for the rest, joined by ", ".
inline constexpr std::string_view kClosingLine = "{count} directories: {counts}";
inline constexpr std::string_view kCountConverted = "{count} converted";
inline constexpr std::string_view kCountToConvert = "{count} to convert";
inline constexpr std::string_view kCountCreated = "{count} created";
inline constexpr std::string_view kCountToCreate = "{count} to create";
inline constexpr std::string_view kCountNotCreated = "{count} not created";
inline constexpr std::string_view kCountCurrent = "{count} already in the 2.00 layout";
inline constexpr std::string_view kCountLeftAsTheyAre = "{count} left as they are ({names})";
inline constexpr std::string_view kCountFailed = "{count} failed ({names})";
inline constexpr std::string_view kMoreNames = "and {count} more";
inline constexpr std::string_view kListed = ", ";

}  // namespace zarvo::messages
