// Types that travel in queued signals between workers and the window.
// Declared once here; include this header instead of declaring them again.
#pragma once

#include <QMetaType>
#include <opencv2/core.hpp>
#include <string>

Q_DECLARE_METATYPE(cv::Mat)
Q_DECLARE_METATYPE(std::string)
