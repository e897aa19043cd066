#pragma once

// What the driver does around the layouts' reader and saver (see conversions.h): it
// opens the configuration file again for the reader, writes the reader's console line,
// makes the loss list and closes the file; it starts the new file where the run says,
// writes the saver's console lines and warns of what the new file could not keep of the
// old one's access.

#include "config/configuration.h"
#include "driver/conversions.h"
#include "driver/layouts.h"
#include "driver/run_record.h"
#include "textio/io_error.h"
#include "textio/replacement_check.h"

namespace zarvo {

// Reads the configuration file of `run`, whose first line is `version`, in `layout`
// into `config`. Gives no failure, the open's (with no console line written), or the
// close's: the failure that stopped the reading, or kChangedWhileRead.
Failure ReadConfigFile(const RunRecord& run, const Layout& layout, const VersionText& version,
                       Configuration& config);

// Writes `config` in the 2.00 layout over the configuration file, or as a fresh file
// where there was none, or, with -o, to where `run.output` says: with no failure, the
// new file is in place. Gives the failure that left the old file and its backup untouched
// (see ReplacementFile), or, with -o, one about FILE that left nothing made, or a failure
// that ends the run.
Failure SaveConfigFile(const RunRecord& run, const Configuration& config);

}  // namespace zarvo
