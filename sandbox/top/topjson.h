#pragma once

// TOP's JSON format (format=json): the same reply as the XML one, as an object. The root
// element becomes the one key of the object; an element with child elements an object; a
// list element (list="true") an object that maps its children's name to an array of them;
// a text element a string, or a number for the fields TOP writes as numbers ("code",
// "num_iid", ...).
//   <item_delete_response><item><num_iid>5</num_iid></item></item_delete_response>
//   {"item_delete_response":{"item":{"num_iid":5}}}

#include <string>
#include <string_view>

namespace lumora::sandbox {

// The JSON form of a gateway reply in XML; a text that is no XML comes back as it is.
std::string TopXmlToJson(std::string_view xml);

}  // namespace lumora::sandbox
