/*
 * Checks the component categories manager by registering classes under categories and asking for
 * them back. Registration and lookup use two interfaces of one object, the second queried from the
 * first, so that changes made through one must show in the other.
 */
#include "platform/system/component_categories.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/object/com_ptr.h"

namespace fw {
namespace {

constexpr GUID kCategory = MakeGuid("{16A9C050-6D88-4236-9FF6-798FDFE0CF69}");
constexpr GUID kOtherCategory = MakeGuid("{DD7B67E4-F882-4D9A-A18A-EEE2FC38F653}");
constexpr CLSID kFirst = MakeGuid("{3A64CF78-D1DF-4858-9DF9-E81D24F933E8}");
constexpr CLSID kSecond = MakeGuid("{68845F1B-7AD2-4A2A-9053-DE50FF3ED363}");

// Passes no required categories, so only implemented ones filter the list, and fetches one ID at a
// time until Next stops returning S_OK.
std::vector<GUID> ClassesOf(ICatInformation* information, const GUID& category) {
    ComPtr<IEnumGUID> classes;
    EXPECT_EQ(information->EnumClassesOfCategories(1, &category, 0, nullptr, classes.GetAddressOf()), S_OK);
    std::vector<GUID> found;
    GUID id;
    ULONG fetched = 0;
    while (classes->Next(1, &id, &fetched) == S_OK)
        found.push_back(id);
    return found;
}

TEST(ComponentCategories, ListsTheClassesThatImplementACategoryInKeyOrder) {
    ComPtr<ICatRegister> registrar;
    ASSERT_EQ(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER, ICatRegister::kIid,
                               reinterpret_cast<void**>(registrar.GetAddressOf())),
              S_OK);
    ComPtr<ICatInformation> information;
    ASSERT_EQ(Query(registrar.Get(), information.GetAddressOf()), S_OK);

    // The class with the higher ID is registered first, so finding kFirst ahead of kSecond proves
    // key order, not registration order.
    ASSERT_EQ(registrar->RegisterClassImplCategories(kSecond, 1, &kCategory), S_OK);
    const GUID both[] = {kCategory, kOtherCategory};
    ASSERT_EQ(registrar->RegisterClassImplCategories(kFirst, 2, both), S_OK);

    EXPECT_EQ(ClassesOf(information.Get(), kCategory), (std::vector<GUID>{kFirst, kSecond}));
    EXPECT_EQ(ClassesOf(information.Get(), kOtherCategory), (std::vector<GUID>{kFirst}));
    // A class must implement all the listed categories to match; kSecond has one of the two.
    EXPECT_EQ(information->IsClassOfCategories(kSecond, 2, both, 0, nullptr), S_FALSE);
    EXPECT_EQ(information->IsClassOfCategories(kFirst, 2, both, 0, nullptr), S_OK);

    // Removal affects just the named pair, so kFirst stays listed under the other category.
    ASSERT_EQ(registrar->UnRegisterClassImplCategories(kFirst, 1, &kCategory), S_OK);
    EXPECT_EQ(ClassesOf(information.Get(), kCategory), (std::vector<GUID>{kSecond}));
    EXPECT_EQ(ClassesOf(information.Get(), kOtherCategory), (std::vector<GUID>{kFirst}));
}

}  // namespace
}  // namespace fw
