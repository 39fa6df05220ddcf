/*
 * Serves the checklist, checklist item and template routes. A handler first requires a signed-in
 * user, then finds its target under that user's id, validates the body, calls the store and
 * answers with JSON. Failures leave as ApiError exceptions, and input is validated before the
 * store is asked to write, so a refused request changes nothing. Size limits are handed to the
 * store, which returns nothing when one is reached. Updates read the record again, so the answer
 * shows what is stored.
 */
#include "backend/checkin/checklist_routes.h"

#include "backend/checkin/checkin_messages.h"
#include "backend/checkin/request_values.h"
#include "backend/checkin/text_fields.h"
#include "backend/server/api_error.h"
#include "backend/server/json_body.h"
#include "backend/server/respond.h"

namespace tessel::backend::checkin {

namespace {

using nlohmann::json;
using Req = const Request&;
using Res = Response&;

// The number closing each rule is the limit its too-long text spells out, so the two must change
// together.
constexpr TextRule kTitleRule{kMessageTitleMissing, kMessageTitleTooLong, kMessageTitleInvalid, 20};
constexpr TextRule kSceneRule{"", kMessageSceneTooLong, kMessageSceneInvalid, 20};
constexpr TextRule kItemTitleRule{kMessageItemTitleMissing, kMessageItemTitleTooLong, kMessageItemTitleInvalid, 40};
constexpr TextRule kNoteRule{"", kMessageNoteTooLong, kMessageNoteInvalid, 200};
constexpr TextRule kTemplateNameRule{kMessageTemplateNameMissing, kMessageTemplateNameTooLong,
                                     kMessageTemplateNameInvalid, 20};
// Both places take the same text, so the user sees one message whichever of the two applies.
constexpr FieldMessages kArchivedField{kMessageArchivedInvalid, kMessageArchivedInvalid};
constexpr FieldMessages kDoneField{kMessageDoneInvalid, kMessageDoneInvalid};

// `templateId` as the UI sends it (text) or as a number; nothing when absent
// or empty.
std::optional<std::int64_t> read_template_id(const json& body) {
  const auto found = body.find("templateId");
  if (found == body.end() || found->is_null()) return std::nullopt;
  // An integer is taken as it is. A fraction such as 1.5 or a boolean is neither integer nor text
  // and is refused as a bad request below.
  if (found->is_number_integer()) return found->get<std::int64_t>();
  if (!found->is_string()) throw ApiError::bad_request(kMessageTemplateIdInvalid);
  const auto& text = found->get_ref<const std::string&>();
  if (text.empty()) return std::nullopt;
  // Eighteen digits always fit in 64 bits (the maximum is about 9.2e18), so std::stoll cannot
  // overflow. Text that cannot be an id, such as "abc" or "-1", is answered as an unknown template
  // rather than as a malformed request.
  if (text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos) {
    throw ApiError::not_found(kMessageTemplateNotFound);
  }
  return std::stoll(text);
}

// A template's items: at least one, each with a title.
std::vector<TemplateItem> read_template_items(const json& body) {
  const auto found = body.find("items");
  if (found == body.end() || found->is_null()) throw ApiError::bad_request(kMessageTemplateEmpty);
  if (!found->is_array()) throw ApiError::bad_request(kMessageTemplateItemsInvalid);
  if (found->empty()) throw ApiError::bad_request(kMessageTemplateEmpty);
  // Checked before any element is read, so an oversized array costs no work per item.
  if (found->size() > kMaxTemplateItems) throw ApiError::bad_request(kMessageTooManyItems);
  std::vector<TemplateItem> items;
  for (const json& item : *found) {
    if (!item.is_object()) throw ApiError::bad_request(kMessageTemplateItemsInvalid);
    // One bad item refuses the whole list. A missing note becomes empty text.
    items.push_back(
        {required_text(item, "title", kItemTitleRule), optional_text(item, "note", kNoteRule).value_or("")});
  }
  return items;
}

}  // namespace

// The totals are computed from the items on each call, so they cannot drift from them. With 3 of 4
// items ticked, total is 4, done is 3, percent is 0.75 (a fraction, not 75) and completed is
// false. An empty list gives percent 0, which avoids dividing by zero, and does not count as
// completed.
json checklist_json(const Checklist& list) {
  json items = json::array();
  int done = 0;
  for (const ChecklistItem& item : list.items) {
    if (item.done) ++done;
    items.push_back({{"id", item.id}, {"title", item.title}, {"note", item.note}, {"done", item.done}});
  }
  const int total = static_cast<int>(list.items.size());
  return json{{"id", list.id},
              {"title", list.title},
              {"scene", list.scene},
              {"archived", list.archived},
              {"items", std::move(items)},
              {"total", total},
              {"done", done},
              {"percent", total == 0 ? 0.0 : static_cast<double>(done) / total},
              {"completed", total > 0 && done == total}};
}

json template_json(const ChecklistTemplate& found) {
  json items = json::array();
  // Template items go out without an id or a done state, which checklist items have.
  for (const TemplateItem& item : found.items) items.push_back({{"title", item.title}, {"note", item.note}});
  return json{{"id", found.id},
              {"name", found.name},
              {"scene", found.scene},
              {"builtin", found.builtin},
              {"items", std::move(items)}};
}

// Looks the list up under the user's id. Store calls such as set_archived, add_item and remove get
// only the list id, so handlers must come through here first: this is their ownership check.
Checklist ChecklistRoutes::require_list(const std::string& user_id, std::int64_t id) {
  std::optional<Checklist> list = lists_.find(user_id, id);
  if (!list) throw ApiError::not_found(kMessageChecklistNotFound);
  return *list;
}

// May return a built-in template, which is right for reading and for starting a list. Handlers
// that change or delete a template use require_own_template instead.
ChecklistTemplate ChecklistRoutes::require_template(const std::string& user_id, std::int64_t id) {
  std::optional<ChecklistTemplate> found = templates_.find(user_id, id);
  if (!found) throw ApiError::not_found(kMessageTemplateNotFound);
  return *found;
}

ChecklistTemplate ChecklistRoutes::require_own_template(const std::string& user_id, std::int64_t id) {
  ChecklistTemplate found = require_template(user_id, id);
  // Comes after the lookup, so an unknown id is answered with not found and only an existing
  // built-in with forbidden.
  if (found.builtin) throw ApiError::forbidden(kMessageBuiltinReadOnly);
  return found;
}

void ChecklistRoutes::create_list(Req req, Res res) {
  const User user = auth_.require_user(req);
  const json body = parse_json_object(req.body);
  const std::string title = required_text(body, "title", kTitleRule);
  std::string scene = optional_text(body, "scene", kSceneRule).value_or("");
  std::vector<TemplateItem> items;
  // The template is resolved before anything is created, so an unknown one leaves no list behind.
  // Without a template the list starts empty.
  if (const auto template_id = read_template_id(body)) {
    const ChecklistTemplate chosen = require_template(user.id, *template_id);
    items = chosen.items;
    // A scene in the request wins; the template's scene only fills in for an absent or empty one.
    if (scene.empty()) scene = chosen.scene;
  }
  const std::optional<Checklist> created = lists_.create(user.id, title, scene, items, kMaxChecklists);
  // No value from create means the user is at kMaxChecklists.
  if (!created) throw ApiError::bad_request(kMessageTooManyChecklists);
  respond_json(res, {{"item", checklist_json(*created)}}, 201);
}

void ChecklistRoutes::update_list(Req req, Res res) {
  const User user = auth_.require_user(req);
  // The 1 selects the id captured by the route's "([^/]+)".
  const Checklist list = require_list(user.id, path_id(req, 1, kMessageChecklistNotFound));
  const json body = parse_json_object(req.body);
  // A body without "archived" is no error: nothing is written and the list is returned as it
  // stands.
  if (body.contains("archived"))
    lists_.set_archived(list.id, optional_bool(body, "archived", list.archived, kArchivedField));
  // The earlier copy still holds the old archived state, hence the second lookup.
  respond_json(res, {{"item", checklist_json(require_list(user.id, list.id))}});
}

void ChecklistRoutes::duplicate_list(Req req, Res res) {
  const User user = auth_.require_user(req);
  const Checklist list = require_list(user.id, path_id(req, 1, kMessageChecklistNotFound));
  std::vector<TemplateItem> items;
  // Only title and note are carried over; ids and ticks stay with the original.
  for (const ChecklistItem& item : list.items) items.push_back({item.title, item.note});
  // The copy starts over: active, nothing ticked, same title and scene.
  const std::optional<Checklist> copy = lists_.create(user.id, list.title, list.scene, items, kMaxChecklists);
  // A copy counts against the same limit as a newly created list.
  if (!copy) throw ApiError::bad_request(kMessageTooManyChecklists);
  respond_json(res, {{"item", checklist_json(*copy)}}, 201);
}

void ChecklistRoutes::add_item(Req req, Res res) {
  const User user = auth_.require_user(req);
  const Checklist list = require_list(user.id, path_id(req, 1, kMessageChecklistNotFound));
  const json body = parse_json_object(req.body);
  const std::string title = required_text(body, "title", kItemTitleRule);
  const std::string note = optional_text(body, "note", kNoteRule).value_or("");
  // The limit goes along with the insert, and no value back means the list is full.
  const std::optional<ChecklistItem> added = lists_.add_item(list.id, title, note, kMaxChecklistItems);
  if (!added) throw ApiError::bad_request(kMessageTooManyItems);
  const ChecklistItem& item = *added;
  // The item has the same four fields here, in update_item and in checklist_json. A new field
  // belongs in all three.
  respond_json(res, {{"item", {{"id", item.id}, {"title", item.title}, {"note", item.note}, {"done", item.done}}}},
               201);
}

void ChecklistRoutes::update_item(Req req, Res res) {
  const User user = auth_.require_user(req);
  // The path names the item alone, without its list, so the lookup by user id is what ties it to
  // the user. The item is the second part of the result.
  const auto found = lists_.find_item(user.id, path_id(req, 1, kMessageItemNotFound));
  if (!found) throw ApiError::not_found(kMessageItemNotFound);
  const json body = parse_json_object(req.body);
  // An empty optional tells the store to leave that field alone, so a body with only "done" keeps
  // title and note.
  std::optional<bool> done;
  if (body.contains("done")) done = optional_bool(body, "done", found->second.done, kDoneField);
  std::optional<std::string> title = optional_text(body, "title", kItemTitleRule);
  // An optional text may come back empty, which would blank the title. An empty note is accepted.
  if (title && title->empty()) throw ApiError::bad_request(kMessageItemTitleMissing);
  const std::optional<std::string> note = optional_text(body, "note", kNoteRule);
  lists_.update_item(found->second.id, done, title, note);
  const auto updated = lists_.find_item(user.id, found->second.id);
  const ChecklistItem& item = updated->second;
  respond_json(res, {{"item", {{"id", item.id}, {"title", item.title}, {"note", item.note}, {"done", item.done}}}});
}

void ChecklistRoutes::check_all(Req req, Res res) {
  const User user = auth_.require_user(req);
  const Checklist list = require_list(user.id, path_id(req, 1, kMessageChecklistNotFound));
  const json body = parse_json_object(req.body);
  const auto found = body.find("done");
  // Here "done" is required, unlike in update_item, because a whole list has no single current
  // state to fall back on. Only a JSON boolean will do: 1 or "true" is refused.
  if (found == body.end() || !found->is_boolean()) throw ApiError::bad_request(kMessageDoneInvalid);
  lists_.set_all_done(list.id, found->get<bool>());
  // The whole list is returned, so the client also gets the new totals.
  respond_json(res, {{"item", checklist_json(require_list(user.id, list.id))}});
}

void ChecklistRoutes::create_template(Req req, Res res) {
  const User user = auth_.require_user(req);
  const json body = parse_json_object(req.body);
  // Fields are validated in this order, so with several bad ones the error names the first: name,
  // then scene, then items.
  const std::string name = required_text(body, "name", kTemplateNameRule);
  const std::string scene = optional_text(body, "scene", kSceneRule).value_or("");
  const std::vector<TemplateItem> items = read_template_items(body);
  const std::optional<ChecklistTemplate> created = templates_.create(user.id, name, scene, items, kMaxTemplates);
  if (!created) throw ApiError::bad_request(kMessageTooManyTemplates);
  respond_json(res, {{"item", template_json(*created)}}, 201);
}

void ChecklistRoutes::update_template(Req req, Res res) {
  const User user = auth_.require_user(req);
  // Runs before the body is parsed, so a built-in template is refused whatever the body holds.
  const ChecklistTemplate found = require_own_template(user.id, path_id(req, 1, kMessageTemplateNotFound));
  const json body = parse_json_object(req.body);
  std::optional<std::string> name = optional_text(body, "name", kTemplateNameRule);
  // Leaving the name out keeps the old one, but sending it empty is an error.
  if (name && name->empty()) throw ApiError::bad_request(kMessageTemplateNameMissing);
  const std::optional<std::string> scene = optional_text(body, "scene", kSceneRule);
  std::optional<std::vector<TemplateItem>> items;
  // Absent items keep the stored ones. Once the key is present, null or an empty array is refused,
  // so an update cannot leave a template without items.
  if (body.contains("items")) items = read_template_items(body);
  templates_.update(found.id, name, scene, items);
  respond_json(res, {{"item", template_json(require_template(user.id, found.id))}});
}

void ChecklistRoutes::register_on(HttpServer& server) {
  // The fixed "templates" paths are registered before "/api/checklists/([^/]+)", which would also
  // match "/api/checklists/templates" and take "templates" for a list id. Keep this order where
  // the first matching route wins. The handlers capture this, so this object must outlive their
  // use by the server.
  server.get("/api/checklists/templates", [this](Req req, Res res) {
    const User user = auth_.require_user(req);
    json items = json::array();
    for (const ChecklistTemplate& found : templates_.list(user.id)) items.push_back(template_json(found));
    respond_json(res, {{"items", std::move(items)}});
  });
  server.post("/api/checklists/templates", [this](Req req, Res res) { create_template(req, res); });
  server.get("/api/checklists/templates/([^/]+)", [this](Req req, Res res) {
    const User user = auth_.require_user(req);
    // Reading goes through require_template, so built-in templates can be fetched too.
    respond_json(res, {{"item", template_json(require_template(user.id, path_id(req, 1, kMessageTemplateNotFound)))}});
  });
  server.put("/api/checklists/templates/([^/]+)", [this](Req req, Res res) { update_template(req, res); });
  server.del("/api/checklists/templates/([^/]+)", [this](Req req, Res res) {
    const User user = auth_.require_user(req);
    // The id passed to remove comes from the ownership check, so a built-in template or an unknown
    // id throws before anything is deleted.
    templates_.remove(require_own_template(user.id, path_id(req, 1, kMessageTemplateNotFound)).id);
    respond_json(res, {{"ok", true}});
  });

  server.put("/api/checklists/items/([^/]+)", [this](Req req, Res res) { update_item(req, res); });
  server.del("/api/checklists/items/([^/]+)", [this](Req req, Res res) {
    const User user = auth_.require_user(req);
    // remove_item gets only the item id, so this lookup under the user's id must come first.
    const auto found = lists_.find_item(user.id, path_id(req, 1, kMessageItemNotFound));
    if (!found) throw ApiError::not_found(kMessageItemNotFound);
    lists_.remove_item(found->second.id);
    respond_json(res, {{"ok", true}});
  });

  server.get("/api/checklists", [this](Req req, Res res) {
    const User user = auth_.require_user(req);
    // Only the exact value "1" asks for archived lists; "true" or "0" gives the active ones.
    const bool archived = req.get_param_value("archived") == "1";
    json items = json::array();
    for (const Checklist& list : lists_.list(user.id, archived)) items.push_back(checklist_json(list));
    respond_json(res, {{"items", std::move(items)}});
  });
  server.post("/api/checklists", [this](Req req, Res res) { create_list(req, res); });
  server.get("/api/checklists/([^/]+)", [this](Req req, Res res) {
    const User user = auth_.require_user(req);
    respond_json(res, {{"item", checklist_json(require_list(user.id, path_id(req, 1, kMessageChecklistNotFound)))}});
  });
  server.put("/api/checklists/([^/]+)", [this](Req req, Res res) { update_list(req, res); });
  server.del("/api/checklists/([^/]+)", [this](Req req, Res res) {
    const User user = auth_.require_user(req);
    // A second delete of the same list finds nothing and is answered with not found.
    lists_.remove(require_list(user.id, path_id(req, 1, kMessageChecklistNotFound)).id);
    respond_json(res, {{"ok", true}});
  });
  // "[^/]+" stops at a slash, so "/api/checklists/7/duplicate" does not fit the single-list
  // pattern and needs a route of its own.
  server.post("/api/checklists/([^/]+)/duplicate", [this](Req req, Res res) { duplicate_list(req, res); });
  server.post("/api/checklists/([^/]+)/items", [this](Req req, Res res) { add_item(req, res); });
  server.post("/api/checklists/([^/]+)/check-all", [this](Req req, Res res) { check_all(req, res); });
}

}  // namespace tessel::backend::checkin
