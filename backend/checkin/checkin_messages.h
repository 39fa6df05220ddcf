// The Chinese texts of the check-in area's failures, shown unchanged by the
// user interface.
#pragma once

namespace tessel::backend::checkin {

// As constexpr pointers, these texts can be placed in constexpr rule tables, as the checklist
// routes do.
inline constexpr const char* kMessageBadDate = "日期格式不正确";
inline constexpr const char* kMessageBadMonth = "月份格式不正确";

inline constexpr const char* kMessageHabitNotFound = "打卡项不存在";
inline constexpr const char* kMessageFutureCheck = "不能为未来的日期打卡";
inline constexpr const char* kMessageNothingToUndo = "当天没有可撤销的打卡";
inline constexpr const char* kMessageTooManyChecks = "当天打卡次数已达上限";
inline constexpr const char* kMessageTooManyHabits = "打卡项数量已达上限";
inline constexpr const char* kMessageNameMissing = "请填写名称";
inline constexpr const char* kMessageNameTooLong = "名称不能超过 20 个字";
inline constexpr const char* kMessageNameInvalid = "名称格式不正确";
inline constexpr const char* kMessagePeriodInvalid = "周期无效";
// The range is spelled out in the text, so it must change together with the limit being enforced.
inline constexpr const char* kMessageTargetInvalid = "目标次数需为 1 到 999 的整数";
inline constexpr const char* kMessageColorInvalid = "颜色格式不正确";
// Also used for the notes of checklist and template items, where kNoteRule sets the limit of 200.
inline constexpr const char* kMessageNoteTooLong = "备注不能超过 200 个字";
inline constexpr const char* kMessageNoteInvalid = "备注格式不正确";
inline constexpr const char* kMessageIdsInvalid = "排序参数格式不正确";

inline constexpr const char* kMessageChecklistNotFound = "清单不存在";
inline constexpr const char* kMessageItemNotFound = "检查项不存在";
// Also the answer to a templateId whose text cannot be an id, such as "abc".
inline constexpr const char* kMessageTemplateNotFound = "模板不存在";
// Missing, too long and invalid are the three texts of one TextRule; for titles the limit beside
// them is 20.
inline constexpr const char* kMessageTitleMissing = "请填写清单名称";
inline constexpr const char* kMessageTitleTooLong = "清单名称不能超过 20 个字";
inline constexpr const char* kMessageTitleInvalid = "清单名称格式不正确";
// A scene is optional, so it has no text for a missing value.
inline constexpr const char* kMessageSceneTooLong = "场景不能超过 20 个字";
inline constexpr const char* kMessageSceneInvalid = "场景格式不正确";
inline constexpr const char* kMessageItemTitleMissing = "请填写检查项";
// The 40 must agree with the limit in kItemTitleRule.
inline constexpr const char* kMessageItemTitleTooLong = "检查项不能超过 40 个字";
inline constexpr const char* kMessageItemTitleInvalid = "检查项格式不正确";
// Serves two limits: items added to a checklist and items sent with a template.
inline constexpr const char* kMessageTooManyItems = "检查项数量已达上限";
inline constexpr const char* kMessageTooManyChecklists = "清单数量已达上限";
inline constexpr const char* kMessageTooManyTemplates = "模板数量已达上限";
inline constexpr const char* kMessageTemplateNameMissing = "请填写模板名称";
inline constexpr const char* kMessageTemplateNameTooLong = "模板名称不能超过 20 个字";
inline constexpr const char* kMessageTemplateNameInvalid = "模板名称格式不正确";
// Covers an items field that is absent, null or an empty array. A value that is no array, or an
// element that is no object, gets kMessageTemplateItemsInvalid.
inline constexpr const char* kMessageTemplateEmpty = "模板至少需要一个检查项";
inline constexpr const char* kMessageTemplateItemsInvalid = "检查项列表格式不正确";
// Sent for a wrong JSON type, such as true or 1.5.
inline constexpr const char* kMessageTemplateIdInvalid = "模板参数格式不正确";
inline constexpr const char* kMessageArchivedInvalid = "归档参数格式不正确";
inline constexpr const char* kMessageDoneInvalid = "完成状态格式不正确";
// Sent as forbidden, after the template has been found.
inline constexpr const char* kMessageBuiltinReadOnly = "预置模板不能修改或删除";

}  // namespace tessel::backend::checkin
