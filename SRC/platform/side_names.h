#pragma once
// The names a copy uses beside its destination file: the new data while it
// arrives (".partial") and the old copy while the new one is renamed into its
// place (".aside"). They follow from the file's name and a variant number alone,
// so the next copy of the file finds and removes what a killed or stalled copy
// left behind. The walk picks the variant so that neither name is the name of an
// entry of the source folder: a source file that happens to be called like a
// side file is then copied like any other, and never taken for a leftover.
#include <cstdint>
#include <functional>
#include <string>

namespace velunor::platform {

struct SideNames {
    std::string temp;   // one path element
    std::string aside;  // one path element
};

// Variant 0 is ".velunor-NAME.partial" / ".velunor-NAME.aside"; a later variant
// adds "~N". A name that would pass the 255-byte limit of a path element is
// replaced by its hash.
SideNames SideNamesOf(const std::string& fileName, uint32_t variant);

// The lowest variant whose two names `taken` says no to.
uint32_t FreeSideVariant(const std::string& fileName, const std::function<bool(const std::string&)>& taken);

// True for a name that could be a side name of some file (what `taken` must know of).
bool LooksLikeSideName(const std::string& name);

}  // namespace velunor::platform
