/*
 * Converts wavelengths with a separate closed-form fit for each direction, so neither iterates.
 */
#include "formats/air_vacuum.h"

namespace lte {

double vacuum_to_air(double vacuum) {
  // The negated test also returns NaN unchanged.
  if (!(vacuum > kAirFrom)) return vacuum;
  const double s2 = (1e4 / vacuum) * (1e4 / vacuum);  // micron^-2
  // At 5000 A, s2 is 4 and n about 1.000279, giving 4998.6 A.
  const double n = 1 + 0.0000834254 + 0.02406147 / (130 - s2) + 0.00015998 / (38.9 - s2);
  return vacuum / n;
}

double air_to_vacuum(double air) {
  if (!(air > kAirFrom)) return air;
  const double s2 = (1e4 / air) * (1e4 / air);
  const double n = 1 + 0.00008336624212083 + 0.02408926869968 / (130.1065924522 - s2) +
                   0.0001599740894897 / (38.92568793293 - s2);
  return air * n;
}

}  // namespace lte
