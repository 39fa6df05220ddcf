#include "backend/economic/document_store.h"

namespace tessel::backend::economic {

std::vector<Migration> document_migrations() {
  return {
      {"economic/002_documents",
       "CREATE TABLE economic_documents ("
       "  kind TEXT NOT NULL,"
       "  name TEXT NOT NULL,"
       "  position INTEGER NOT NULL,"
       "  body TEXT NOT NULL,"
       "  PRIMARY KEY (kind, name));"
       "CREATE TABLE economic_articles ("
       "  id INTEGER PRIMARY KEY,"
       "  slug TEXT NOT NULL UNIQUE,"
       "  title TEXT NOT NULL,"
       "  date TEXT NOT NULL,"
       "  excerpt TEXT NOT NULL,"
       "  content_html TEXT NOT NULL);"},
  };
}

std::vector<nlohmann::json> DocumentStore::list(const std::string& kind) {
  auto session = db_.read();
  Statement query = session->prepare("SELECT body FROM economic_documents WHERE kind = ? ORDER BY position");
  query.bind(1, kind);
  std::vector<nlohmann::json> documents;
  while (query.step()) documents.push_back(nlohmann::json::parse(query.column_text(0)));
  return documents;
}

std::int64_t DocumentStore::count(const std::string& kind) {
  auto session = db_.lock();
  Statement query = session->prepare("SELECT count(*) FROM economic_documents WHERE kind = ?");
  query.bind(1, kind);
  return query.step() ? query.column_int(0) : 0;
}

void DocumentStore::insert_all(const std::string& kind, const std::vector<nlohmann::json>& documents) {
  auto session = db_.lock();
  session->transaction([&] {
    std::int64_t position = 0;
    for (const nlohmann::json& document : documents) {
      session->prepare("INSERT INTO economic_documents (kind, name, position, body) VALUES (?, ?, ?, ?)")
          .bind(1, kind)
          .bind(2, document.at("name").get<std::string>())
          .bind(3, position++)
          .bind(4, document.dump())
          .run();
    }
  });
}

namespace {

constexpr const char* kArticleColumns = "SELECT id, slug, title, date, excerpt, content_html FROM economic_articles ";

Article read_article(Statement& row) {
  return Article{row.column_int(0),  row.column_text(1), row.column_text(2),
                 row.column_text(3), row.column_text(4), row.column_text(5)};
}

}  // namespace

std::vector<Article> DocumentStore::articles() {
  auto session = db_.read();
  Statement query = session->prepare(std::string(kArticleColumns) + "ORDER BY date DESC, id DESC");
  std::vector<Article> all;
  while (query.step()) all.push_back(read_article(query));
  return all;
}

std::optional<Article> DocumentStore::article(const std::string& slug) {
  auto session = db_.read();
  Statement query = session->prepare(std::string(kArticleColumns) + "WHERE slug = ?");
  query.bind(1, slug);
  if (!query.step()) return std::nullopt;
  return read_article(query);
}

void DocumentStore::insert_articles(const std::vector<Article>& articles) {
  auto session = db_.lock();
  session->transaction([&] {
    for (const Article& article : articles) {
      session
          ->prepare(
              "INSERT INTO economic_articles (id, slug, title, date, excerpt, content_html) VALUES (?, ?, ?, ?, ?, ?)")
          .bind(1, article.id)
          .bind(2, article.slug)
          .bind(3, article.title)
          .bind(4, article.date)
          .bind(5, article.excerpt)
          .bind(6, article.content_html)
          .run();
    }
  });
}

}  // namespace tessel::backend::economic
