// One frame as a row of text, a CSV line or a JSON object with stable field
// names (its time as ElapsedClock gives it, its codec as the container names
// it), and the objects of IVS frames.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "hosts/core/ElapsedClock.h"
#include "hosts/core/Recording.h"

namespace hosts {

nlohmann::ordered_json FrameJson(const Frame& f, const ContainerReading& r, const RowTime& t);
std::string FrameText(const Frame& f, const ContainerReading& r, const RowTime& t);
std::string FrameTextHeader();
std::string FrameCsv(const Frame& f, const ContainerReading& r, const RowTime& t);
std::string FrameCsvHeader();
// The objects and the table of an IVS frame, decoded while its bytes are in
// place; null when the frame is not an IVS frame.
nlohmann::ordered_json IvsJson(const FSX_FrameInfo& f);
// The same as indented lines of text.
std::string IvsText(const nlohmann::ordered_json& ivs);

}  // namespace hosts
