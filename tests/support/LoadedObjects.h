// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <link.h>

#include <string>
#include <vector>

// The file names of every shared object loaded in this process, the program itself first (as "").
inline std::vector<std::string> LoadedObjects()
{
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            static_cast<std::vector<std::string>*>(data)->emplace_back(info->dlpi_name);
            return 0;
        },
        &names);
    return names;
}
