// The transfer plug-in's viewer configuration in a test's root, which the destination folder page
// reads while the scope lives: the viewer and the raw editor it names, each installed (an
// executable file) or not.
#pragma once

#include <filesystem>
#include <fstream>

#include "SelectDestinationFolderViewController.h"
#include "TempFolder.h"

namespace lumetra::test {

class ViewerConfigurationScope {
public:
    explicit ViewerConfigurationScope(const orvel::test::TempFolder& root) : root_(root) {
        SelectDestinationFolderViewController::setViewerConfigurationFile(file());
    }
    ~ViewerConfigurationScope() { SelectDestinationFolderViewController::setViewerConfigurationFile({}); }
    ViewerConfigurationScope(const ViewerConfigurationScope&) = delete;
    ViewerConfigurationScope& operator=(const ViewerConfigurationScope&) = delete;

    // Names both programs in the configuration, each in the root as its key's name.
    void configurePrograms(bool viewer, bool rawEditor) const {
        std::ofstream conf(file());
        for (const auto& [key, installed] :
             {std::pair{"viewer", viewer}, std::pair{"raw-editor", rawEditor}}) {
            const std::filesystem::path program = root_.file(key, "#!/bin/sh\n");
            std::filesystem::permissions(program, std::filesystem::perms(installed ? 0755 : 0644));
            conf << key << " = " << program.string() << "\n";
        }
    }
    std::filesystem::path file() const { return root_ / "OvtTarrow3.conf"; }

private:
    const orvel::test::TempFolder& root_;
};

}  // namespace lumetra::test
