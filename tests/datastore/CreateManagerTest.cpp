// CreateManager against a helper library that answers as the test says.

#include <gtest/gtest.h>

#include "datastore/CreateManager.h"

namespace {

// An instance that counts its references; a manager when asked to be one.
class CountedInstance : public NSVumoUtil::IHLPKELOInstance {
  public:
    // Only counts; nothing is deleted, since the instances live on the test's stack.
    ULONG Release() override { return --references; }
    ULONG AddRef() override { return ++references; }
    ULONG references = 1;
};

// Takes the manager role; its CreateObject is not meant to be reached by CreateManager here.
class CountedManager : public NSVumoUtil::IHLPKELOManager {
  public:
    ULONG Release() override { return --references; }
    ULONG AddRef() override { return ++references; }
    HRESULT CreateObject(const OLECHAR*, IUnknown**) override { return E_NOTIMPL; }
    ULONG references = 1;
};

// The status the CreateHLPObject defined below returns.
long answer = 0;
// What that function hands back; a null value tests success without an instance.
NSVumoUtil::IHLPKELOInstance* handedOut = nullptr;

}  // namespace

// Defined here, so CreateManager calls this version; it also checks that kind 1 and version 1 are
// asked for.
long NSVumoUtil::CreateHLPObject(unsigned long kind, unsigned long version,
                                 IHLPKELOInstance** instance) {
    EXPECT_EQ(kind, 1u);
    EXPECT_EQ(version, 1u);
    *instance = handedOut;
    return answer;
}

TEST(CreateManagerTest, KeepsTheManagerWithItsOwnReference) {
    CountedManager manager;
    answer = 0;
    handedOut = &manager;
    {
        ManagerHolder holder;
        EXPECT_EQ(CreateManager(holder), 0);
        EXPECT_EQ(holder.Get(), &manager);
        // The instance's reference was dropped, the holder's is the one left.
        EXPECT_EQ(manager.references, 1u);
    }
    // Leaving the holder's scope drops the last reference.
    EXPECT_EQ(manager.references, 0u);
}

TEST(CreateManagerTest, ReturnsANegativeStatusUnchanged) {
    for (const long status : {-1L, static_cast<long>(static_cast<HRESULT>(0x80070002u))}) {
        answer = status;
        handedOut = nullptr;
        ManagerHolder holder;
        EXPECT_EQ(CreateManager(holder), status);
        EXPECT_FALSE(holder);
    }
}

// An instance that is no manager makes CreateManager return kInstanceIsNoManager and release the
// instance down to zero.
TEST(CreateManagerTest, AnInstanceThatIsNoManagerIsReleased) {
    CountedInstance instance;
    answer = 0;
    handedOut = &instance;
    ManagerHolder holder;
    EXPECT_EQ(CreateManager(holder), kInstanceIsNoManager);
    EXPECT_NE(kInstanceIsNoManager, 0);
    EXPECT_FALSE(holder);
    EXPECT_EQ(instance.references, 0u);
}

TEST(CreateManagerTest, SuccessWithoutAnInstanceIsAFailure) {
    // Neither status 0 nor 1 counts as success when no instance comes back.
    for (const long status : {0L, 1L}) {
        answer = status;
        handedOut = nullptr;
        ManagerHolder holder;
        EXPECT_EQ(CreateManager(holder), kInstanceIsNoManager);
        EXPECT_FALSE(holder);
    }
}
