// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/gui/window_state.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <nlohmann/json.hpp>
#include <vector>

#include "tessaro/core/checked_file.h"

namespace tessaro {

namespace {

constexpr qint64 MAX_STATE_FILE_BYTES = qint64(1) << 20;

QString path_text(const std::filesystem::path& p) {
  return QString::fromStdU16String(p.u16string());
}

}  // namespace

void WindowState::add_recent(const QString& path) {
  recent_photos.removeAll(path);
  recent_photos.prepend(path);
  while (recent_photos.size() > RECENT_PHOTOS_MAX) recent_photos.removeLast();
}

WindowState read_window_state(const std::filesystem::path& file) {
  WindowState s;
  QFile f(path_text(file));
  if (!f.open(QIODevice::ReadOnly) || f.size() > MAX_STATE_FILE_BYTES) return s;
  const QJsonObject o = QJsonDocument::fromJson(f.read(MAX_STATE_FILE_BYTES)).object();
  s.geometry = QByteArray::fromBase64(o.value(QStringLiteral("geometry")).toString().toLatin1());
  for (const QJsonValue& v : o.value(QStringLiteral("splitter")).toArray()) {
    if (v.isDouble() && v.toInt() > 0) s.splitter.append(v.toInt());
  }
  if (s.splitter.size() != 2) s.splitter.clear();
  s.photo_folder = o.value(QStringLiteral("photo_folder")).toString();
  for (const QJsonValue& v : o.value(QStringLiteral("recent_photos")).toArray()) {
    if (v.isString() && !v.toString().isEmpty() && s.recent_photos.size() < RECENT_PHOTOS_MAX &&
        !s.recent_photos.contains(v.toString())) {
      s.recent_photos.append(v.toString());
    }
  }
  const QJsonObject last = o.value(QStringLiteral("last_photo")).toObject();
  s.last_photo = last.value(QStringLiteral("path")).toString();
  const QJsonArray crop = last.value(QStringLiteral("crop")).toArray();
  if (crop.size() == 4) {
    const QRect r(crop[0].toInt(-1), crop[1].toInt(-1), crop[2].toInt(0), crop[3].toInt(0));
    if (r.x() >= 0 && r.y() >= 0 && r.width() > 0 && r.height() > 0) s.last_crop = r;
  }
  return s;
}

void write_window_state(const std::filesystem::path& file, const WindowState& s) {
  using json = nlohmann::ordered_json;
  json o;
  o["version"] = 1;
  if (!s.geometry.isEmpty()) o["geometry"] = s.geometry.toBase64().toStdString();
  if (!s.splitter.isEmpty()) o["splitter"] = std::vector<int>(s.splitter.begin(), s.splitter.end());
  if (!s.photo_folder.isEmpty()) o["photo_folder"] = s.photo_folder.toStdString();
  o["recent_photos"] = json::array();
  for (const QString& p : s.recent_photos) o["recent_photos"].push_back(p.toStdString());
  if (!s.last_photo.isEmpty()) {
    o["last_photo"]["path"] = s.last_photo.toStdString();
    if (s.last_crop) {
      const QRect& c = *s.last_crop;
      o["last_photo"]["crop"] = {c.x(), c.y(), c.width(), c.height()};
    }
  }
  write_file_whole(file.string(), o.dump(2, ' ', false, json::error_handler_t::replace) + "\n");
}

}  // namespace tessaro
