/*
 * Declares the earbuds status command and the event that carries the same record. Before the
 * service is ready the command answers with the radio off and no devices, so callers get a full
 * record rather than null.
 */
#include "earbuds/contract.h"

namespace vorlin::earbuds {

Contract contract() {
  return {"earbuds",
          {{"EarbudsDevice", R"({
  name: string;
  level: number | null;
  left: number | null;
  right: number | null;
  case: number | null;
  chargingLeft: boolean;
  chargingRight: boolean;
  chargingCase: boolean;
  source: string;
})"},
           {"EarbudsStatus", "{ radio: boolean; devices: EarbudsDevice[] }"}},
          {
              {"earbuds_status",
               {},
               RunsOn::Main,
               "EarbudsStatus",
               BeforeReady::value(Json{{"radio", false}, {"devices", Json::array()}})},
          },
          {{"earbuds", "EarbudsStatus", "earbuds_status"}}};
}

}  // namespace vorlin::earbuds
