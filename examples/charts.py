"""Charts: a column chart whose three default series are replaced by one
with categories and values, a title, then the chart's series and values."""
import ardvel.inkmere as aw
from ardvel.inkmere.drawing import charts


def main():
    doc = aw.Document()
    builder = aw.DocumentBuilder(doc)

    shape = builder.insert_chart(charts.ChartType.COLUMN, 432.0, 252.0)
    chart = shape.chart
    chart.series.clear()
    chart.series.add("Sales", ["North", "South", "East", "West"], [12.5, 7.0, 9.25, 4.0])
    chart.title.text = "Sales by region"
    chart.legend.position = charts.LegendPosition.BOTTOM

    print("title:", chart.title.text)
    print("series:", chart.series.count)
    for series in chart.series:
        print(" ", series.name, series.series_type.name)
        points = zip(series.x_values, series.y_values)
        for x, y in points:
            print("   ", x.string_value, y.double_value)


if __name__ == "__main__":
    main()
