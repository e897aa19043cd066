/*
 * Gives a configuration its starting values. Seeding comes after the defaults, since their fill
 * clears all slots, slot 0 included.
 */
#include "config/configuration.h"

namespace zarvo {

void LoadDefaults(Configuration& config) {
  config.Areas.fill(AreaSlot{});
  config.SysopName = "Sysop";
  config.Address = "0/0";
  config.SecondAddress = "0/0";
  config.BbsName = "Zarvo BBS";
  config.NumericSetting = 0;
}

void SeedFreshFile(Configuration& config) {
  AreaSlot& netmail = config.Areas[0];
  netmail.Kind = 3;
  netmail.Name = "FidoNet Matrix";
  netmail.Path = "C:\\Netmail\\";
}

}  // namespace zarvo
