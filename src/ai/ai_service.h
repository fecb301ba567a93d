#pragma once

#include <memory>

#include "base/service.h"

namespace vorlin::ai {

// "ai_key_save", "ai_key_status", "ai_key_delete", "ai_key_unlock" and "ai_spend": the
// organisation admin keys in the system keyring and the providers' cost reports.
std::unique_ptr<Service> startAi(const ServiceContext& ctx);

}  // namespace vorlin::ai
