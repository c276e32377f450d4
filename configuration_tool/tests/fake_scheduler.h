// A scripted Task Scheduler for the task operations' failure paths: items
// live in memory, any one step can be made to fail, and every object it hands
// out is counted until its last reference is released.
#pragma once

#include <windows.h>
#include <mstask.h>

#include <map>
#include <string>
#include <vector>

namespace fake {

enum class Step {
    None,
    Enum,
    NewWorkItem,
    FirstSave,  // the save of the item NewWorkItem made
    Activate,
    SetApplicationName,
    SetWorkingDirectory,
    SetFlags,
    SetAccountInformation,
    SetParameters,
    SetComment,
    CreateTrigger,
    SetTrigger,
    SecondSave,  // the save of the item Activate opened
};

struct Item {
    std::wstring application, workingDirectory, parameters, comment, account;
    DWORD flags = 0;
    std::vector<TASK_TRIGGER> triggers;
};

struct World {
    std::map<std::wstring, Item> saved;  // by name as saved
    std::vector<std::wstring> others;    // further file names the enumeration lists
    Step failAt = Step::None;
    HRESULT failWith = E_FAIL;
    bool factoryFails = false;
    int factoryCalls = 0;
    int newWorkItemCalls = 0;
    int liveObjects = 0;
    std::vector<ULONG> batches;  // what each Next handed out
};

World& TheWorld();
void Reset();
HRESULT Factory(ITaskScheduler** scheduler);

}  // namespace fake
