// The columns of the project editor's grids, shared by the editor, the memory gauge, the preview
// and the compile, which all read the project from the grids.
#pragma once

// SG_FileList: one row a sound.
namespace sound_list_columns {
enum { kFileName = 0, kRate = 1, kSize = 2, kType = 3, kFilePath = 5, kSoundId = 6 };
}

// SG_GrpList: one row a voice group.
namespace group_list_columns {
enum { kGroupName = 0, kEdge = 1, kHold = 2, kRetrigger = 3, kItemList = 5 };
}

// SG_GrpTab: one row an item of the group shown.
namespace group_item_columns {
enum { kVoiceFile = 0, kItemRate = 1, kItemType = 2, kBusyEnable = 3, kCode = 5 };
}
