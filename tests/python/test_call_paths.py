"""Methods with parameters, called with a vector of arguments: the exact
positional number converts from the vector; every other call (keywords, a
wrong number) gets the argument parser's own texts on every CPython, and an
overload set still lists its attempts' messages in overload order."""
import unittest

import support

from ardvel.inkmere import ConvertUtil, DocumentBuilder, NodeType


class CallPathTest(unittest.TestCase):
    def test_one_overload(self):
        builder = DocumentBuilder()
        builder.write("a")
        builder.write(text="b")
        builder.move_to_paragraph(0, character_index=1)
        self.assertEqual(builder.document.get_text(), "ab\r")
        for args, kwargs in (((), {}), (("a", "b"), {}), ((), {"txt": "a"}), (("a",), {"text": "b"}),
                             ((), {"text": "a", "more": 1})):
            with self.subTest(args=args, kwargs=kwargs):
                with self.assertRaises(TypeError) as caught:
                    builder.write(*args, **kwargs)
                self.assertEqual(caught.exception.args, (support.parser_message(["text"], args, kwargs),))
        with self.assertRaises(TypeError) as caught:
            builder.write(5)
        self.assertEqual(str(caught.exception), "can't build String from 'int'")

    def test_overload_sets(self):
        builder = DocumentBuilder()
        with self.assertRaises(TypeError) as caught:
            builder.writeln(1, 2)
        self.assertEqual(caught.exception.args[0],
                         [support.parser_message(["text"], (1, 2)), support.parser_message([], (1, 2))])
        with self.assertRaises(TypeError) as caught:
            builder.writeln(5)
        self.assertEqual(caught.exception.args[0],
                         ["can't build String from 'int'", support.parser_message([], (5,))])
        with self.assertRaises(TypeError) as caught:
            ConvertUtil.point_to_pixel()
        self.assertEqual(caught.exception.args[0], [support.parser_message(["points"], ()),
                                                    support.parser_message(["points", "resolution"], ())])
        with self.assertRaises(TypeError) as caught:
            ConvertUtil.point_to_pixel(1.0, dpi=96.0)
        wrong = ((1.0,), {"dpi": 96.0})
        self.assertEqual(caught.exception.args[0], [support.parser_message(["points"], *wrong),
                                                    support.parser_message(["points", "resolution"], *wrong)])
        self.assertEqual(ConvertUtil.point_to_pixel(72.0), ConvertUtil.point_to_pixel(points=72.0))
        self.assertEqual(ConvertUtil.point_to_pixel(72.0, 192.0), ConvertUtil.point_to_pixel(72.0, resolution=192.0))
        # get_ancestor(Type) refuses a NodeType, get_ancestor(NodeType) takes it, by position or by keyword.
        paragraph = builder.document.get_child(NodeType.PARAGRAPH, 0, True)
        self.assertEqual(paragraph.get_ancestor(NodeType.BODY), paragraph.get_ancestor(ancestor_type=NodeType.BODY))
        self.assertEqual(paragraph.get_ancestor(NodeType.BODY), builder.document.first_section.body)


if __name__ == "__main__":
    unittest.main()
