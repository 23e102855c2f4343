"""Charts and forms controls over the stand-in's model: a chart shape's
series, values, points, axes, title and legend kept and read back; the
overloads and inline enumeration checks; the value collections' index
rules; the data-point interface and its dispatch entries; forms controls
inserted, read back as exactly OleControl and cast down. Every test ends
with the .NET side back where it started."""
import ctypes
import datetime
import gc
import types
import unittest

import api_catalogue
import support
import test_generic_iterators as iterators

import ardvel.sindle as sindle
from ardvel.inkmere import Document, DocumentBuilder
from ardvel.inkmere import drawing as d
from ardvel.inkmere.drawing import charts as c
from ardvel.inkmere.drawing import ole
from test_root_model import INDEX_RANGE, INTEROP, ModelTest

LIB = ctypes.PyDLL(INTEROP)
LIB.standin_new_forms_control.argtypes, LIB.standin_new_forms_control.restype = [ctypes.c_char_p], ctypes.c_void_p
LIB.standin_call_data_point.argtypes = [ctypes.c_int32, ctypes.py_object, ctypes.c_int64,
                                        ctypes.POINTER(ctypes.c_int64), ctypes.POINTER(ctypes.c_int32)]
LIB.standin_call_data_point.restype = ctypes.c_int32


def column_chart():
    shape = DocumentBuilder(Document()).insert_chart(c.ChartType.COLUMN, 400.0, 250.0)
    return shape, shape.chart


def call_entry(entry, impl, value=0):
    """(status, value read, whether the out-record slot was filled)."""
    out, filled = ctypes.c_int64(-7), ctypes.c_int32(-1)
    status = LIB.standin_call_data_point(entry, impl, value, ctypes.byref(out), ctypes.byref(filled))
    return status, out.value, filled.value


def forms_control(name):
    """A .NET forms control of the class, carried by its handle only."""
    holder = types.SimpleNamespace()
    holder._mirvex_handle = sindle.SafeHandle(LIB.standin_new_forms_control(name.encode()))
    return holder


class ChartTest(ModelTest):
    def test_series_replaced_and_read_back(self):
        shape, chart = column_chart()
        self.assertTrue(shape.has_chart)
        self.assertIs(type(chart), c.Chart)
        self.assertEqual(chart.series.count, 3)
        chart.series.clear()
        # A tuple passes where a list does; the arrays are copied during the call.
        categories = ["North", "South", "East"]
        series = chart.series.add("Sales", categories, (1.5, 2, 3.25))
        categories.append("West")
        self.assertEqual((chart.series.count, series.name, series.series_type),
                         (1, "Sales", c.ChartSeriesType.COLUMN))
        self.assertEqual([x.string_value for x in series.x_values], ["North", "South", "East"])
        self.assertEqual([x.value_type for x in series.x_values], [c.ChartXValueType.STRING] * 3)
        self.assertEqual([y.double_value for y in series.y_values], [1.5, 2.0, 3.25])
        self.assertEqual([p.index for p in series.data_points], [0, 1, 2])
        self.assertEqual([type(x) for x in chart.series], [c.ChartSeries])
        numbers = chart.series.add_double("Line", [1.0, 2.0])
        self.assertEqual([x.double_value for x in numbers.x_values], [1.0, 2.0])
        chart.series.remove_at(0)
        self.assertEqual(chart.series[0].name, "Line")
        series.add(c.ChartXValue.from_string("Late"), c.ChartYValue.from_double(4))
        self.assertEqual((series.x_values.count, series.y_values[3].double_value), (4, 4.0))
        # An element that its accessor refuses fails the call with that error.
        with self.assertRaises(TypeError) as caught:
            chart.series.add("Bad", ["a", 5], [1.0, 2.0])
        self.assertEqual(str(caught.exception), "can't build String from 'int'")
        self.assertEqual(chart.series.count, 1)
        self.assertIsNone(DocumentBuilder(Document()).insert_shape(d.ShapeType.RECTANGLE, 10, 10).chart)

    def test_title_legend_axes_formats_and_labels(self):
        _, chart = column_chart()
        chart.title.text = "Sales"
        chart.legend.position = c.LegendPosition.TOP
        chart.style = c.ChartStyle.FLAT
        self.assertEqual((chart.title.text, chart.legend.position, chart.style),
                         ("Sales", c.LegendPosition.TOP, c.ChartStyle.FLAT))
        self.assertIs(type(chart.format.fill), d.Fill)
        self.assertEqual([a.type for a in chart.axes], [c.ChartAxisType.CATEGORY, c.ChartAxisType.VALUE])
        scaling = chart.axis_y.scaling
        self.assertTrue(scaling.minimum.is_auto)
        scaling.maximum = c.AxisBound(10)
        self.assertEqual((scaling.maximum.value, scaling.maximum.is_auto), (10.0, False))
        series = chart.series[0]
        series.marker.symbol = c.MarkerSymbol.STAR
        self.assertIs(series.marker.symbol, c.MarkerSymbol.STAR)
        series.has_data_labels = True
        series.data_labels[1].show_value = True
        self.assertTrue(series.data_labels[1].show_value)
        point = series.data_points[2]
        point.explosion = 5
        self.assertEqual((point.explosion, point.marker.format.fill is not None), (5, True))

    def test_series_groups(self):
        _, chart = column_chart()
        groups = chart.series_groups
        group = groups.add(c.ChartSeriesType.LINE)
        self.assertEqual((type(group), group.series_type, groups.count), (c.ChartSeriesGroup, c.ChartSeriesType.LINE, 1))
        with self.assertRaises(TypeError) as caught:
            groups.add(22)
        self.assertEqual(str(caught.exception), "can't build ChartSeriesType value from 'int'")
        with self.assertRaises(TypeError) as caught:
            group.axis_group = None
        self.assertEqual(str(caught.exception), "can't build AxisGroup value from 'NoneType'")
        groups.remove_at(0)
        with self.assertRaisesRegex(RuntimeError, "ArgumentOutOfRangeException"):
            groups.remove_at(0)
        self.assertEqual(groups.count, 0)

    def test_inline_enumeration_checks(self):
        _, chart = column_chart()
        marker = chart.series[0].marker
        for target, name, bad in ((chart, "style", 4), (chart, "style", None), (chart, "style", c.LegendPosition.TOP),
                                  (marker, "symbol", 3)):
            with self.subTest(name=name, bad=repr(bad)), self.assertRaises(TypeError) as caught:
                setattr(target, name, bad)
            enum = "ChartStyle" if name == "style" else "MarkerSymbol"
            self.assertEqual(str(caught.exception), "can't build %s value from '%s'" % (enum, type(bad).__name__))
        with self.assertRaises(AttributeError) as caught:
            del chart.style
        self.assertEqual(str(caught.exception),
                         "'ardvel.inkmere.drawing.charts.Chart' object does not support deletion of 'style' property")

    def test_overloads_list_every_failure(self):
        _, chart = column_chart()
        series = chart.series[0]
        x = c.ChartXValue.from_string("a")
        with self.assertRaises(TypeError) as caught:
            series.add(x, c.ChartYValue.from_double(1), "big")
        self.assertEqual(len(caught.exception.args[0]), 3)
        with self.assertRaises(TypeError) as caught:
            c.AxisBound(True)
        self.assertEqual(len(caught.exception.args[0]), 3)
        # A str is refused as an array: read as a sequence it would give letters.
        for bad in (5, "abc"):
            with self.subTest(bad=repr(bad)), self.assertRaises(TypeError) as caught:
                chart.series.add("S", bad, [1.0])
            self.assertEqual(caught.exception.args[0],
                             ["can't build Array value from '%s'" % type(bad).__name__] * 2)
        self.assertEqual(c.AxisBound(datetime=datetime.datetime(2024, 1, 2)).is_auto, False)
        self.assertEqual([c.ChartMultilevelValue(*levels).level1 for levels in (("a",), ("a", "b"), ("a", "b", "c"))],
                         ["a", "a", "a"])

    def test_value_collections_index_rules(self):
        _, chart = column_chart()
        series = chart.series.add_bubbles("B", [1.0, 2.0], [3.0, 4.0], [5.0, 6.0])
        bubbles = series.bubble_sizes
        series.add(c.ChartXValue.from_double(1), c.ChartYValue.from_double(2), 2.5)
        self.assertEqual((bubbles.count, bubbles[1], bubbles[2]), (3, 6.0, 2.5))
        bubbles[0] = 2
        self.assertEqual((bubbles[0], type(bubbles[0])), (2.0, float))
        self.assertEqual(list(bubbles), [2.0, 6.0, 2.5])
        xs = chart.series[0].x_values
        self.assertCollectionIndexing(xs, 4, c.ChartXValue)
        for index in (2 ** 31, -2 ** 31 - 1):
            with self.subTest(index=index), self.assertRaises(OverflowError) as caught:
                xs[index] = None
            self.assertEqual(str(caught.exception), INDEX_RANGE.replace("%zi", str(index)))
        with self.assertRaises(TypeError) as caught:
            del xs[2 ** 31]
        self.assertEqual(str(caught.exception),
                         "'ardvel.inkmere.drawing.charts.ChartXValueCollection' object does not support item deletion")
        with self.assertRaises(TypeError) as caught:
            xs[0] = 1.5
        self.assertEqual(str(caught.exception), "can't build ChartXValue value from 'float'")
        xs[1] = c.ChartXValue.from_string("B")
        self.assertEqual(xs[1].string_value, "B")
        with self.assertRaises(IndexError):
            xs[-1] = c.ChartXValue.from_string("C")
        with self.assertRaises(TypeError):
            xs[0:1]


class DataPointInterfaceTest(ModelTest):
    def test_abstract_properties(self):
        with self.assertRaises(TypeError) as caught:
            c.IChartDataPoint()
        name = "ardvel.inkmere.drawing.charts.IChartDataPoint"
        self.assertEqual(str(caught.exception),
                         "Can't directly instantiate the '%s' abstract class. '%s' must be subclassed." % (name, name))

        class Bare(c.IChartDataPoint):
            pass
        bare = Bare()
        for prop in ("explosion", "invert_if_negative", "marker", "bubble_3d"):
            with self.subTest(prop=prop), self.assertRaises(NotImplementedError) as caught:
                getattr(bare, prop)
            self.assertEqual(str(caught.exception), "'%s' abstract property should be implemented in subclasses" % prop)
        with self.assertRaises(NotImplementedError):
            bare.explosion = 1
        with self.assertRaises(AttributeError):
            del bare.explosion
        unbound = c.IChartDataPoint.__new__(c.IChartDataPoint)
        with self.assertRaises(NotImplementedError) as caught:
            unbound.marker
        self.assertEqual(str(caught.exception),
                         "the property cannot be get/set on an object that is not bound to clr object")
        with self.assertRaises(AttributeError):
            unbound.__dict__ = {}
        with self.assertRaises(TypeError) as caught:
            c.IChartDataPoint._reinterpret_obj(3)
        self.assertEqual(str(caught.exception), "cannot convert from  'int' to '%s'" % name)

    def test_cast_series_forwards_to_net(self):
        _, chart = column_chart()
        series = chart.series[0]
        series.explosion = 7
        view = c.IChartDataPoint._cast_to(series)[1]
        self.assertIs(type(view), c.IChartDataPoint)
        self.assertEqual(view.explosion, 7)
        view.bubble_3d = True
        self.assertTrue(series.bubble_3d)
        self.assertIs(type(view.marker), c.ChartMarker)
        del view

    def test_dispatch_entries(self):
        _, chart = column_chart()
        marker = chart.series[0].marker

        class Point(c.IChartDataPoint):
            explosion = 3
            invert_if_negative = True
            bubble_3d = 1

            def __init__(self, marker):
                self.kept = marker

            @property
            def marker(self):
                return self.kept
        impl = Point(marker)
        self.assertEqual(call_entry(19, impl), (1, 3, 1))
        self.assertEqual(call_entry(21, impl), (1, 1, 1))
        with self.assertRaises(TypeError) as caught:
            call_entry(24, impl)
        self.assertEqual(str(caught.exception), "can't build bool from 'int'")
        status, handle, _ = call_entry(23, impl)
        self.assertEqual(status, 1)
        self.assertNotEqual(handle, 0)
        impl.kept = None
        self.assertEqual(call_entry(23, impl), (1, 0, 1))
        impl.kept = "x"
        with self.assertRaises(TypeError) as caught:
            call_entry(23, impl)
        self.assertEqual(str(caught.exception), "can't build ChartMarker value from 'str'")
        self.assertEqual(call_entry(22, impl, 0)[0], 1)
        self.assertIs(impl.invert_if_negative, False)

        class ReadOnly(c.IChartDataPoint):
            @property
            def explosion(self):
                return 1
        with self.assertRaises(AttributeError):
            call_entry(20, ReadOnly(), 5)

        class Settable(c.IChartDataPoint):
            seen = []

            @property
            def explosion(self):
                return 0

            @explosion.setter
            def explosion(self, value):
                self.seen.append(value)
        self.assertEqual(call_entry(20, Settable(), 5), (1, -7, 1))
        self.assertEqual(Settable.seen, [5])
        self.assertIs(type(Settable.seen[0]), int)
        del impl, marker


class FormsControlTest(ModelTest):
    def test_command_button_inserted_and_cast_down(self):
        builder = DocumentBuilder(Document())
        button = ole.CommandButtonControl()
        button.caption = "Go"
        shape = builder.insert_forms_2_ole_control(button)
        control = shape.ole_format.ole_control
        self.assertIs(type(control), ole.OleControl)
        self.assertTrue(control.is_forms2_ole_control)
        self.assertIsNone(control.as_check_box_control())
        forms = control.as_forms2_ole_control()
        self.assertEqual((type(forms), forms.caption, forms.type),
                         (ole.Forms2OleControl, "Go", ole.Forms2OleControlType.COMMAND_BUTTON))
        self.assertIs(ole.CommandButtonControl._cast_to(control)[1].type, ole.Forms2OleControlType.COMMAND_BUTTON)
        with self.assertRaises(TypeError) as caught:
            button.fore_color = None
        self.assertEqual(str(caught.exception), "can't build Color value from 'NoneType'")
        self.assertEqual(ole.Forms2OleControlType.TEXTBOX, 2)

    def test_check_box_keeps_state_and_group(self):
        builder = DocumentBuilder(Document())
        shape = builder.insert_forms_2_ole_control(forms_control("CheckBoxControl"))
        control = shape.ole_format.ole_control
        self.assertIs(type(control), ole.OleControl)
        box = control.as_check_box_control()
        self.assertIs(type(box), ole.CheckBoxControl)
        box.checked, box.group_name = True, "Options"
        again = shape.ole_format.ole_control.as_check_box_control()
        self.assertEqual((again.checked, again.group_name, again.value, again.type),
                         (True, "Options", "1", ole.Forms2OleControlType.CHECK_BOX))
        self.assertEqual(ole.Forms2OleControlCollection().count, 0)
        del shape, control, box, again
        gc.collect()


class BoundArrayTest(iterators.LeakFree):
    def test_bound_array_passes_by_its_handle(self):
        categories = self.generic("B3A70401", ["p", "q"], family=b"array")[0]
        _, chart = column_chart()
        series = chart.series.add("Bound", categories, [1.0, 2.0])
        self.assertEqual([x.string_value for x in series.x_values], ["p", "q"])
        del categories, chart, series


MODULES = ("drawing.charts", "drawing.ole")
CLASSES = [k for k in api_catalogue.CLASSES if k.namespace.module in MODULES]


REFERENCED = "one or more refereced type is not initialized"


class ReadinessTest(unittest.TestCase):
    def test_every_class_asks_for_its_members_in_slot_order(self):
        interfaces = [k for k in api_catalogue.INTERFACES if k.namespace.module in MODULES]
        results, requests = support.run_touched([support.qualified(k) for k in CLASSES + interfaces])
        self.assertEqual((len(CLASSES), [k.name for k in interfaces]), (39, ["IChartDataPoint"]))
        for k in CLASSES + interfaces:
            with self.subTest(support.qualified(k)):
                self.assertEqual(results[support.qualified(k)], [None, None])
                self.assertEqual([mb for w, mb, _ in requests if w == k.wrapper_class], k.members())

    def test_ole_control_missing_fails_the_derived_controls(self):
        derived = ["drawing.ole." + n for n in ("Forms2OleControl", "MorphDataControl", "CheckBoxControl",
                                                "OptionButtonControl", "TextBoxControl", "CommandButtonControl")]
        results, _ = support.run_touched(derived + ["drawing.ole.OleControl"], "WrpCs_OleContr_0C19A273::get_Name",
                               "extra['made'] = lambda: m.drawing.ole.Forms2OleControlCollection()")
        for name in derived:
            with self.subTest(name):
                kind, text, cause = results[name][0]
                self.assertEqual((kind, text), ("TypeError", REFERENCED))
                self.assertIn("get_Name", cause)
        self.assertIsNone(results["made"][0])

    def test_factories_check_readiness_before_their_argument(self):
        results, _ = support.run_touched([], "WrpCs_ChartXVa_2A1C31A9::get_ValueType",
                               "extra['x'] = lambda: m.drawing.charts.ChartXValue.from_string(5)\n"
                               "extra['y'] = lambda: m.drawing.charts.ChartYValue.from_double(1)")
        kind, text, _ = results["x"][0]
        self.assertEqual(kind, "TypeError")
        self.assertIn("get_ValueType", text)
        self.assertIsNone(results["y"][0])

    def test_enumerable_missing_fails_only_its_collection(self):
        results, _ = support.run_touched(["drawing.charts.ChartSeriesCollection", "drawing.charts.ChartSeries"],
                               "SiApiEnumerable_AF4AB271::GetEnumerator")
        self.assertEqual(results["drawing.charts.ChartSeriesCollection"][0][:2], ["TypeError", REFERENCED])
        self.assertIsNone(results["drawing.charts.ChartSeries"][0])


if __name__ == "__main__":
    unittest.main()
