#pragma once

// The chief header of the conversion: the three operations that the format sources
// provide, and what crosses to them. A reader fills the driver's Configuration (taken
// for change, on top of the defaults) from the configuration file, opened by the driver
// as a LineReader, listing on the loss list what the 2.00 layout will not keep; a failure
// that stops the reading, the file's close hands back. The saver writes a Configuration into the
// new file that the driver started and puts it in place. Neither writes a console line of the run's
// nor ends it: every failure comes back as a value (see textio/io_error.h), for the driver to
// report.

#include <string_view>

#include "config/bounded_text.h"
#include "config/configuration.h"
#include "textio/line_reader.h"
#include "textio/replacement_check.h"
#include "textio/replacement_file.h"

namespace zarvo {

class LossList;  // see textio/losses.h

// The first line of the configuration file, as the version check reads it.
using VersionText = BoundedText<10>;

// The 2.00.04 layout has a second address line after the address; 2.00.0x has none.
enum class HasSecondAddress : bool { kNo, kYes };

// The board program splits an area line at its first three commas, so a comma in an
// area's name would cut the name and break the path: the saver writes it as this instead.
inline constexpr char kNameCommaStandIn = ';';

// True when `slot`'s name holds a comma, which SaveFormat200 writes as kNameCommaStandIn.
inline bool NameHoldsComma(const AreaSlot& slot) {
  return slot.Name.view().find(',') != std::string_view::npos;
}

// Writes `config` in the 2.00 layout into `file`, started by the driver (over the
// configuration file, as a fresh one, elsewhere or to a stream), and puts it in place
// (ReplacementFile::Commit): with no failure, the new file is in place. Gives Commit's
// failure.
Failure SaveFormat200(ReplacementFile& file, const Configuration& config);

// Reads a 2.00.04 (with a second address) or 2.00.0x file, open as `file` from its start,
// into `config`, to its end or to the failure that stops it.
void ReadCommaFormat(LineReader& file, Configuration& config, LossList& losses,
                     HasSecondAddress second);

// Reads a 1.02 file the same way.
void ReadFormat102(LineReader& file, Configuration& config, LossList& losses);

}  // namespace zarvo
