#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "base/service.h"

namespace vorlin::shelf {

// "describe_files", "start_drag_out" and "open_path". Drags start from `window`.
std::unique_ptr<Service> startShelf(const ServiceContext& ctx, GtkWidget* window);

}  // namespace vorlin::shelf
