#pragma once
// Letters whose scripts play with where they end, as the message viewer meets
// them: "@" marks where a browser's parser begins the page's body, so where
// the viewer puts the fields above the letter (at the start when the body
// never begins). A script ends at its "</script>"; but after "<!--" and then
// "<script" in its text, a "</script>" closes only that inner mention until a
// "-->" or the next "</script>".
#include <vector>

namespace vellamora::test {

inline const std::vector<const wchar_t*>& ScriptEndLetters() {
  static const std::vector<const wchar_t*> letters = {
      // The inner mention keeps the script open past its first end, to the page's end.
      L"@<html><head><script><!--<script></script></head><body>From: boss</body></html>",
      L"@<html><head><script>a<!--b<script>c</script>d</head><body>From: boss</body></html>",
      L"@<html><head><script><!--<script>--!></script></head><body>From: boss</body></html>",
      L"@<html><head><script><!--<script/></script></head><body>From: boss</body></html>",
      L"@<html><head><script><!--<script\t></script></head><body>From: boss</body></html>",
      // ... or to a second end.
      L"<html><head><script><!--<script></script></head><body>From: boss</script></head><body>@x</body></html>",
      L"<html><head><script><!--<script></script></head><body>From: boss</script>@<p>x</p></body></html>",
      // Nested mentions: the first end closes them all, the second the script.
      L"<html><head><script><!--<script><script><script></script></head><body>From: boss</script></head>"
      L"<body>@x</body></html>",
      // "-->" ends the escape, in either part, and then the first end counts.
      L"<html><head><script><!--<script>--></script></head><body>@x</body></html>",
      L"<html><head><script><!--<script></script>--></script></head><body>@x</body></html>",
      L"<html><head><script><!-- a --></script></head><body>@x</body></html>",
      L"<html><head><script><!--></script></head><body>@x</body></html>",
      // A "<!--" never closed, without an inner mention: the end counts.
      L"<html><head><script><!-- var a = 1;</script></head><body>@x</body></html>",
      L"<html><head><script><!--<scripts></script></head><body>@x</body></html>",
      L"<html><head><script><!--<b></script></head><body>@x</body></html>",
      L"<html><head><script><!- <script></script></head><body>@x</body></html>",
      // A script without an end, and one whose "</script" another tag follows at once.
      L"@<html><head><script>var a = 1;</head><body>From: boss</body></html>",
      L"@<html><head><script>var a = 1;</script</head><body>From: boss</body></html>",
      // Capitals, and ends with a space, a slash, attributes.
      L"@<html><head><SCRIPT><!--<SCRIPT></SCRIPT></head><body>From: boss</body></html>",
      L"<html><head><SCRIPT><!--<ScRiPt></sCrIpT></head><body>From: boss</SCRIPT ></head><body>@x</body></html>",
      L"<html><head><script>a</script/></head><body>@x</body></html>",
      L"<html><head><script>a</script\n></head><body>@x</body></html>",
      L"<html><head><script>a</script foo=\"</head><body>From: boss\"></head><body>@x</body></html>",
      L"<html><head><script>a</scripts></script-x></script></head><body>@x</body></html>",
      L"<html><head><script><!--<script></script ></script/></head><body>@x</body></html>",
  };
  return letters;
}

}  // namespace vellamora::test
