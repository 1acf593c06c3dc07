#pragma once

#include <optional>

namespace fw {

// What a menu dropped into the movie asks of the windows: whether the user links the new menu as
// a scene index, and then whether it returns by itself (none: not linked), and to open the
// toolbox on the disc-menu tool. The shell implements it and installs it at start-up; with none
// installed the menu is not linked and no tool opens.
class MenuDropServices {
public:
    virtual ~MenuDropServices() = default;
    virtual std::optional<bool> AskSceneIndex() = 0;
    virtual void OpenMenuTool() = 0;
};

// Null takes the services back. The object stays the caller's.
void InstallMenuDropServices(MenuDropServices* services);
MenuDropServices* GetMenuDropServices();

}  // namespace fw
